import { afterEach, describe, expect, it } from 'vitest';
import type { SentPrintJob } from './jobs';
import { testPrintJob } from './testPrintJobs';
import { attachBridge } from '../native/bridge';
import { printCommands } from '../native/printing';
import { spoolJob } from '../native/testSpooler';
import { type HandoverDeps, type Outcome, handOver, printFailed } from './handover';

afterEach(() => attachBridge(undefined));

const settings = {
  printer: 'Office',
  copies: 2,
  landscape: false,
  margins: [0, 0, 0, 0],
  grayscale: true,
  title: 'Marked Pages — Ann',
} as const;

const job = (change: Partial<SentPrintJob> = {}): SentPrintJob =>
  testPrintJob(1, {
    label: '2 pages',
    document: 'Gradewise - Marked Pages - Physics',
    settings: { ...settings, margins: [0, 0, 0, 0] },
    fileName: 'Marked Pages - Ann.pdf',
    status: 'printing',
    note: 'Office',
    ...change,
  });

type Answer = (command: string, call: number) => Promise<unknown>;

/** The host's bridge object answering `answer`; every call is noted with the page title of the moment. */
function fakes(inShell: boolean, watchesQueues: boolean, answer: Answer) {
  const seen: string[] = [];
  const counts = new Map<string, number>();
  attachBridge({
    platform: 'linux',
    app: { name: 'Gradewise', version: '1.0.0' },
    invoke: (command: string, args: Record<string, unknown>) => {
      seen.push(
        command === 'print_jobs' || command === 'print_printers'
          ? command
          : `${command} ${JSON.stringify(args)} title=${document.title}`,
      );
      counts.set(command, (counts.get(command) ?? 0) + 1);
      return answer(command, counts.get(command)!);
    },
    Channel: class {},
    window: {},
  });
  const deps: HandoverDeps = {
    inShell,
    watchesQueues,
    commands: printCommands(),
    sleep: async () => {},
    openDialog: () => seen.push(`dialog title=${document.title}`),
    place: async () => {
      seen.push('place');
    },
    unplace: () => seen.push('unplace'),
  };
  return { deps, seen };
}

const printJob = JSON.stringify(settings);
const any = (pattern: RegExp) => expect.stringMatching(pattern) as unknown as string;

describe('handing a job over', () => {
  it.each<[string, Partial<SentPrintJob>, boolean, Answer, Outcome, string[]]>([
    [
      'to the printer inside the shell',
      {},
      true,
      async () => null,
      { kind: 'done', note: 'Office' },
      [`print_page {"job":${printJob},"dialog":false} title=Gradewise - Marked Pages - Physics`],
    ],
    [
      'through the dialog outside the shell',
      {},
      false,
      async () => null,
      { kind: 'done', note: 'Through the print dialog' },
      ['dialog title=Gradewise - Marked Pages - Physics'],
    ],
    [
      'to the system dialog',
      { target: 'dialog' },
      true,
      async () => null,
      { kind: 'removed' },
      ['dialog title=Gradewise - Marked Pages - Physics'],
    ],
    [
      'into a PDF',
      { target: 'pdf' },
      true,
      async () => '/home/t/Marked Pages - Ann.pdf',
      { kind: 'done', note: 'Saved Marked Pages - Ann.pdf' },
      [`print_pdf {"job":${printJob},"fileName":"Marked Pages - Ann.pdf"} title=Gradewise - Marked Pages - Physics`],
    ],
    [
      'into a PDF whose save dialog was cancelled',
      { target: 'pdf' },
      true,
      async () => null,
      { kind: 'removed' },
      [any(/^print_pdf/)],
    ],
    [
      'that the host refuses',
      {},
      true,
      () => Promise.reject(new Error('The printer isn\u2019t available.')),
      { kind: 'failed', note: printFailed },
      [any(/^print_page/)],
    ],
    [
      'whose PDF answer has the wrong shape',
      { target: 'pdf' },
      true,
      async () => 42,
      { kind: 'failed', note: printFailed },
      [any(/^print_pdf/)],
    ],
  ])('%s', async (_name, change, inShell, answer, outcome, calls) => {
    document.title = 'Gradewise';
    const { deps, seen } = fakes(inShell, false, answer);
    expect(await handOver(job(change), deps)).toEqual(outcome);
    expect(seen).toEqual(['place', ...calls, 'unplace']);
    expect(document.title).toBe('Gradewise');
  });
});

describe('finding a print in its printer’s queue', () => {
  const before = [spoolJob(3, { document: 'Gradewise - Marked Pages - Physics' })];
  const after = [...before, spoolJob(4, { document: 'gradewise_marked pages_physics' })];
  const offline = [{ name: 'Office', default: true, offline: true, software: false, problem: null, jobs: 1 }];
  const online = [{ ...offline[0]!, offline: false }];

  it.each<[string, (call: number) => unknown, unknown, Outcome, string[]]>([
    [
      'found after the print',
      (call) => (call === 1 ? before : after),
      online,
      { kind: 'spooled', note: 'Office', job: after[1]! },
      ['print_jobs', 'print_page', 'print_jobs'],
    ],
    [
      'not found, the printer offline: it waits on this computer',
      () => before,
      offline,
      { kind: 'spooled', note: 'Office', job: null },
      ['print_jobs', 'print_page', 'print_jobs', 'print_jobs', 'print_jobs', 'print_jobs', 'print_printers'],
    ],
    [
      'not found, the printer online: sent, without guessing',
      () => before,
      online,
      { kind: 'done', note: 'Office' },
      ['print_jobs', 'print_page', ...Array(4).fill('print_jobs'), 'print_printers'],
    ],
    [
      'no reading before the print: nothing to compare with',
      () => Promise.reject(new Error('busy')),
      online,
      { kind: 'done', note: 'Office' },
      ['print_jobs', 'print_page', 'print_printers'],
    ],
    [
      'a printer list that fails counts as online',
      () => before,
      'fails',
      { kind: 'done', note: 'Office' },
      ['print_jobs', 'print_page', ...Array(4).fill('print_jobs'), 'print_printers'],
    ],
  ])('%s', async (_name, queue, printers, outcome, calls) => {
    const { deps, seen } = fakes(true, true, async (command, call) =>
      command === 'print_jobs'
        ? queue(call)
        : command === 'print_printers'
          ? printers === 'fails'
            ? Promise.reject(new Error('busy'))
            : printers
          : null,
    );
    expect(await handOver(job(), deps)).toEqual(outcome);
    expect(seen.slice(1, -1).map((c) => c.split(' ')[0])).toEqual(calls);
  });

  it('reads no queue for the default printer', async () => {
    const { deps, seen } = fakes(true, true, async () => null);
    expect(
      await handOver(job({ printer: null, settings: { ...settings, margins: [0, 0, 0, 0], printer: null } }), deps),
    ).toEqual({ kind: 'done', note: '' });
    expect(seen.map((c) => c.split(' ')[0])).toEqual(['place', 'print_page', 'unplace']);
  });
});
