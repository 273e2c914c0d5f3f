import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SentPrintJob } from './jobs';
import { type PrintJobStore, createPrintJobStore } from './jobStore';
import { testPrintJob } from './testPrintJobs';
import { FakeSpooler, printer } from '../native/testSpooler';
import { sendInTurn } from './sender';

let jobs: PrintJobStore;
const store = () => jobs.getState();
let nextId = 1;

/** A press of a print button, as the panel puts it in the store. */
function press(change: Partial<SentPrintJob> = {}): SentPrintJob {
  const job = testPrintJob(nextId++, { label: '2 pages', note: 'Office', ...change });
  store().put(job);
  return job;
}

function gate() {
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
}

function start(inShell = true) {
  const spooler = new FakeSpooler();
  const gates = new Map<string, Promise<void>>();
  const openDialog = vi.fn();
  const stop = sendInTurn(jobs, {
    inShell,
    watchesQueues: inShell,
    commands: spooler,
    sleep: async () => {},
    now: () => 1000,
    openDialog,
    place: (job) => gates.get(job.document) ?? Promise.resolve(),
    unplace: () => {},
  });
  stops.push(stop);
  return { spooler, gates, openDialog };
}

const stops: (() => void)[] = [];
const statuses = () => store().jobs.map((j) => [j.id, j.status, j.note]);
const settled = () =>
  vi.waitFor(() => expect(store().jobs.some((j) => j.status === 'printing' || j.status === 'queued')).toBe(false));

beforeEach(() => {
  nextId = 1;
  jobs = createPrintJobStore();
  document.title = 'Gradewise';
});
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
});

describe('sending the panel’s jobs', () => {
  it('sends one job at a time: the second waits, and the page title is the document name only while printing', async () => {
    const { spooler, gates } = start();
    const first = gate();
    gates.set('Gradewise - Marked Pages - Physics 1', first.opened);
    press();
    press({ document: 'Gradewise - Results - Physics 1', label: 'Results table' });
    await vi.waitFor(() => expect(document.title).toBe('Gradewise - Marked Pages - Physics 1'));
    expect(statuses()).toEqual([
      [1, 'printing', 'Office'],
      [2, 'queued', 'Office'],
    ]);
    first.open();
    await settled();
    expect(document.title).toBe('Gradewise');
    expect(spooler.queues.get('Office')!.map((j) => j.document)).toEqual([
      'Gradewise - Marked Pages - Physics 1',
      'Gradewise - Results - Physics 1',
    ]);
    expect(store().jobs.map((j) => [j.status, j.spoolId, j.spooledAt])).toEqual([
      ['spooled', 100, 1000],
      ['spooled', 101, 1000],
    ]);
  });

  it('sends the settings as the print job', async () => {
    const { spooler } = start();
    press({
      settings: {
        printer: 'Office',
        copies: 2,
        landscape: true,
        margins: [12, 12, 12, 12],
        grayscale: true,
        title: 'Results — 7B',
      },
    });
    await settled();
    expect(spooler.printed).toEqual([
      {
        printer: 'Office',
        copies: 2,
        landscape: true,
        margins: [12, 12, 12, 12],
        grayscale: true,
        title: 'Results — 7B',
      },
    ]);
  });

  it('leaves a print to an offline printer waiting on this computer, without a job id', async () => {
    const { spooler } = start();
    spooler.printers = [printer('Office', { offline: true })];
    press();
    await settled();
    expect(store().jobs).toMatchObject([{ status: 'spooled', spoolId: null, note: 'Office' }]);
  });

  it('shows a job it cannot find as sent rather than guessing', async () => {
    const { spooler } = start();
    // A spooler that names every job after the program.
    spooler.title = () => 'Untitled';
    const readQueue = vi.spyOn(spooler, 'readQueue');
    press();
    await settled();
    expect(store().jobs).toMatchObject([{ status: 'done', spoolId: null, note: 'Office' }]);
    expect(readQueue).toHaveBeenCalledTimes(5);
  });

  it('turns a failed print into a failed job, and sends it again once it is back in line', async () => {
    const { spooler } = start();
    spooler.failing.add('print');
    press();
    await vi.waitFor(() =>
      expect(statuses()).toEqual([
        [1, 'failed', "Couldn't print. Check the printer is on and connected, then try again."],
      ]),
    );
    spooler.failing.clear();
    store().resend(1);
    await settled();
    expect(statuses()).toEqual([[1, 'spooled', 'Office']]);
  });

  it('saves a PDF under its file name and drops it when the save dialog is cancelled', async () => {
    const { spooler } = start();
    spooler.saveAnswers = ['/home/teacher/Documents/Results - 7B.pdf', null];
    press({ target: 'pdf', printer: null });
    press({ target: 'pdf', printer: null });
    await settled();
    expect(statuses()).toEqual([[1, 'done', 'Saved Results - 7B.pdf']]);
  });

  it('prints through the page dialog outside the desktop shell, and drops system dialog jobs once shown', async () => {
    const { spooler, openDialog } = start(false);
    press({ printer: null });
    press({ target: 'dialog', printer: null });
    await settled();
    expect(openDialog).toHaveBeenCalledTimes(2);
    expect(spooler.printed).toEqual([]);
    expect(statuses()).toEqual([[1, 'done', 'Through the print dialog']]);
  });
});

describe('manual duplex', () => {
  const duplex = (target: 'print' | 'pdf') => {
    press({ target, side: 'fronts', fileName: 'Marked Pages - fronts.pdf' });
    press({
      target,
      side: 'backs',
      fileName: 'Marked Pages - backs.pdf',
      status: target === 'pdf' ? 'queued' : 'flip',
    });
  };

  it('holds the backs until the stack is flipped', async () => {
    const { spooler } = start();
    duplex('print');
    await settled();
    expect(store().jobs.map((j) => j.status)).toEqual(['spooled', 'flip']);
    store().sendBacks(2);
    await settled();
    expect(spooler.queues.get('Office')).toHaveLength(2);
    expect(store().jobs.find((j) => j.id === 2)!.status).toBe('spooled');
  });

  it('sends the backs next, before a print that was waiting already', async () => {
    const { spooler, gates } = start();
    spooler.failing.add('print');
    press({ document: 'Gradewise - Sent again' });
    await vi.waitFor(() => expect(store().jobs[0]!.status).toBe('failed'));
    spooler.failing.clear();
    duplex('print');
    await settled();
    const blocking = gate();
    gates.set('Gradewise - Blocking', blocking.opened);
    press({ document: 'Gradewise - Blocking' });
    await vi.waitFor(() => expect(document.title).toBe('Gradewise - Blocking'));
    store().resend(1);
    store().sendBacks(3);
    blocking.open();
    await settled();
    expect(
      spooler.queues
        .get('Office')!
        .map((j) => j.document)
        .slice(1),
    ).toEqual(['Gradewise - Blocking', 'Gradewise - Marked Pages - Physics 1', 'Gradewise - Sent again']);
  });

  it('saves both sides of a PDF one after the other', async () => {
    start();
    duplex('pdf');
    await settled();
    expect(statuses()).toEqual([
      [1, 'done', 'Saved Marked Pages - fronts.pdf'],
      [2, 'done', 'Saved Marked Pages - backs.pdf'],
    ]);
  });
});
