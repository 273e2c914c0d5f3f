import { describe, expect, it } from 'vitest';
import type { SentPrintJob } from '../domain/printJobs';
import { type HandoverDeps, handOver, printFailed } from './handover';

const job = (change: Partial<SentPrintJob> = {}): SentPrintJob => ({
  id: 1,
  target: 'print',
  label: '2 pages',
  document: 'Gradewise - Marked Pages - Physics',
  settings: { printer: 'Office', copies: 2, landscape: false, margins: [0, 0, 0, 0], grayscale: true, title: 'Marked Pages — Ann' },
  pages: 2,
  side: 'all',
  fileName: 'Marked Pages - Ann.pdf',
  status: 'sending',
  note: 'Office',
  sentAt: null,
  ...change,
});

function fakes(inShell: boolean, answer: (command: string) => Promise<unknown>) {
  const seen: string[] = [];
  const deps: HandoverDeps = {
    inShell,
    invoke: (command, args) => {
      seen.push(`${command} ${JSON.stringify(args)} title=${document.title}`);
      return answer(command);
    },
    openDialog: () => seen.push(`dialog title=${document.title}`),
    place: async () => {
      seen.push('place');
    },
    unplace: () => seen.push('unplace'),
  };
  return { deps, seen };
}

const printJob = '{"printer":"Office","copies":2,"landscape":false,"margins":[0,0,0,0],"grayscale":true,"title":"Marked Pages — Ann"}';

describe('handing a job over', () => {
  it.each<[string, Partial<SentPrintJob>, boolean, (c: string) => Promise<unknown>, object, string[]]>([
    ['to the printer inside the shell', {}, true, async () => null, { kind: 'sent', note: 'Office' }, [`print_page {"job":${printJob},"dialog":false} title=Gradewise - Marked Pages - Physics`]],
    ['through the dialog outside the shell', {}, false, async () => null, { kind: 'sent', note: 'Through the print dialog' }, ['dialog title=Gradewise - Marked Pages - Physics']],
    ['to the system dialog', { target: 'dialog' }, true, async () => null, { kind: 'removed' }, ['dialog title=Gradewise - Marked Pages - Physics']],
    [
      'into a PDF',
      { target: 'pdf' },
      true,
      async () => '/home/t/Marked Pages - Ann.pdf',
      { kind: 'sent', note: 'Saved Marked Pages - Ann.pdf' },
      [`print_pdf {"job":${printJob},"fileName":"Marked Pages - Ann.pdf"} title=Gradewise - Marked Pages - Physics`],
    ],
    ['into a PDF whose save dialog was cancelled', { target: 'pdf' }, true, async () => null, { kind: 'removed' }, [expect.stringMatching(/^print_pdf/) as unknown as string]],
    ['that the host refuses', {}, true, () => Promise.reject(new Error('The printer isn\u2019t available.')), { kind: 'failed', note: printFailed }, [expect.stringMatching(/^print_page/) as unknown as string]],
    ['whose PDF answer has the wrong shape', { target: 'pdf' }, true, async () => 42, { kind: 'failed', note: printFailed }, [expect.stringMatching(/^print_pdf/) as unknown as string]],
  ])('%s', async (_name, change, inShell, answer, outcome, calls) => {
    document.title = 'Gradewise';
    const { deps, seen } = fakes(inShell, answer);
    expect(await handOver(job(change), deps)).toEqual(outcome);
    expect(seen).toEqual(['place', ...calls, 'unplace']);
    expect(document.title).toBe('Gradewise');
  });
});
