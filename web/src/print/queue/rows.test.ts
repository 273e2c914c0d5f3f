import { describe, expect, it } from 'vitest';
import type { Printer, SpoolJob } from '../../native/printing';
import {
  type Entry,
  type QueueView,
  type Trouble,
  canClear,
  clearConfirmation,
  isCancellable,
  isRestartable,
  keptByClear,
  queueRows,
  queuedJobText,
  rowTrouble,
} from './rows';
import { printer, spoolJob } from '../../native/testSpooler';
import { entry } from './testJobs';

function view(entries: Entry[], jobs: SpoolJob[] = [], printers: Printer[] = [printer('Office')]): QueueView {
  return { entries, readings: new Map([['Office', { jobs, startedAt: 10 }]]), chosenPrinter: 'Office', printers };
}

describe('queuedJobText', () => {
  it.each<[string, Partial<SpoolJob> | null, Trouble | null, string]>([
    ['cancelling wins over trouble', { state: 'cancelling' }, 'offline', 'Cancelling…'],
    ['paused wins over trouble', { state: 'paused' }, 'paperJam', 'Paused'],
    ['offline', { state: 'waiting' }, 'offline', 'Printer offline, not printed'],
    ['out of paper', { state: 'printing' }, 'paperOut', 'Out of paper, not finished'],
    ['jam', { state: 'printing' }, 'paperJam', 'Paper jam, not finished'],
    ['attention', { state: 'waiting' }, 'attention', 'Printer needs attention, not finished'],
    ['sending', { state: 'sending' }, null, 'Going into the queue…'],
    ['waiting', { state: 'waiting' }, null, 'Waiting for the printer'],
    ['no record', null, null, 'Waiting for the printer'],
    ['printing', { state: 'printing' }, null, 'Printing…'],
  ])('%s', (_, job, trouble, text) => {
    expect(queuedJobText(job && spoolJob(1, job), trouble)).toBe(text);
  });
});

describe('rowTrouble', () => {
  it.each<[string, Trouble | null, Partial<SpoolJob> | null, Trouble | null]>([
    ['an offline printer, whatever the job', 'offline', { problem: 'paperOut' }, 'offline'],
    ["the job's own problem", 'paperJam', { problem: 'attention' }, 'attention'],
    ["the printer's problem while the job prints", 'paperJam', { state: 'printing' }, 'paperJam'],
    ["not the printer's problem while the job waits", 'paperJam', { state: 'waiting' }, null],
    ['no record: only offline counts', 'paperOut', null, null],
  ])('%s', (_, printerTrouble, job, trouble) => {
    expect(rowTrouble(printerTrouble, job && spoolJob(1, job))).toBe(trouble);
  });
});

describe('cancel and restart rules', () => {
  it.each<[string, Partial<SpoolJob> | null, Trouble | null, boolean, boolean]>([
    // A healthy job is never restarted: it would print from its first page again onto the next sheets in the tray.
    ['own waiting job, nothing wrong', { state: 'waiting' }, null, true, false],
    ['own printing job, nothing wrong', { state: 'printing' }, null, true, false],
    ['own printing job with a jam', { state: 'printing' }, 'paperJam', true, true],
    ['own waiting job needing attention', { state: 'waiting' }, 'attention', true, true],
    ['own printing job out of paper', { state: 'printing' }, 'paperOut', true, true],
    ['own job on an offline printer', { state: 'waiting' }, 'offline', true, false],
    ['own paused job', { state: 'paused' }, null, true, false],
    ['own sending job', { state: 'sending' }, null, true, false],
    ['own job being cancelled', { state: 'cancelling' }, null, false, false],
    ["another user's job", { owner: 'mwangi' }, null, false, false],
    ['no queue record', null, null, false, false],
  ])('%s', (_, job, trouble, cancellable, restartable) => {
    const record = job && spoolJob(1, job);
    expect(isCancellable(record)).toBe(cancellable);
    expect(isRestartable(record, trouble)).toBe(restartable);
  });
});

describe('queueRows', () => {
  it('puts unfinished entries newest first, then other jobs, then sent entries newest first', () => {
    const rows = queueRows(
      view(
        [
          entry(1, { status: 'done', note: 'Office' }),
          entry(2, { status: 'spooled', spoolId: 41, seen: spoolJob(41) }),
          entry(3, { status: 'done' }),
          entry(4, { status: 'queued' }),
          entry(5, { status: 'queued', target: 'dialog' }),
        ],
        [spoolJob(41, { state: 'printing', pages: 3 }), spoolJob(50, { document: '', owner: 'mwangi', pages: 1 })],
      ),
    );
    expect(rows.map((r) => [r.title, r.line])).toEqual([
      ['#4 · Job 4', 'Waiting'],
      ['#2 · Job 2', 'Printing… · 3 pages'],
      ['Untitled', 'Waiting for the printer · 1 page · From mwangi'],
      ['#3 · Job 3', 'Sent'],
      ['#1 · Job 1', 'Sent · Office'],
    ]);
  });

  it("keeps a followed job's last record when the current reading no longer lists it", () => {
    const [row] = queueRows(
      view([entry(2, { status: 'spooled', spoolId: 41, seen: spoolJob(41, { state: 'paused' }) })]),
    );
    expect(row!.line).toBe('Paused');
  });

  it("hides the job on its way in while an entry is sent to the chosen printer, and the panel's own jobs", () => {
    const rows = queueRows(
      view(
        [entry(1, { status: 'printing', document: 'Gradewise - Results' }), entry(2, { status: 'done', spoolId: 30 })],
        [
          spoolJob(30),
          spoolJob(31, { state: 'sending', document: 'gradewise_results' }),
          spoolJob(32, { state: 'sending', document: 'Holiday letter' }),
        ],
      ),
    );
    expect(rows.map((r) => r.title)).toEqual(['#1 · Job 1', 'Holiday letter', '#2 · Job 2']);
  });

  it("gives another user's job no buttons and one's own old job a cancel button", () => {
    const [foreign, own] = queueRows(
      view([], [spoolJob(50, { owner: 'mwangi' }), spoolJob(51, { document: 'Old notes' })]),
    );
    expect(foreign).toMatchObject({
      close: null,
      restartable: false,
      cancellable: false,
      line: 'Waiting for the printer · From mwangi',
    });
    expect(own).toMatchObject({ title: 'Old notes', close: 'cancel', restartable: false });
  });

  it('offers the restart only on a job held up by the printer or by its own fault', () => {
    const jammed = [printer('Office', { problem: 'paperJam' })];
    const rows = queueRows(
      view(
        [
          entry(1, { status: 'spooled', spoolId: 41, seen: spoolJob(41) }),
          entry(2, { status: 'spooled', spoolId: 42, seen: spoolJob(42) }),
        ],
        [
          spoolJob(41, { state: 'printing' }),
          spoolJob(42, { state: 'waiting' }),
          spoolJob(43, { state: 'waiting', problem: 'attention', document: 'Job 43' }),
        ],
        jammed,
      ),
    );
    expect(rows.map((r) => [r.title, r.restartable])).toEqual([
      ['#2 · Job 2', false],
      ['#1 · Job 1', true],
      ['Job 43', true],
    ]);
  });

  it.each<[string, Partial<Entry>, SpoolJob[], string | null]>([
    ['a queued entry', { status: 'queued' }, [], 'remove'],
    ['the entry being sent', { status: 'printing' }, [], null],
    ['a followed job', { status: 'spooled', spoolId: 41, seen: spoolJob(41) }, [spoolJob(41)], 'cancel'],
    [
      'a followed job being cancelled',
      { status: 'spooled', spoolId: 41, seen: spoolJob(41) },
      [spoolJob(41, { state: 'cancelling' })],
      null,
    ],
    ['a job waiting on this computer', { status: 'spooled' }, [], 'remove'],
    ['a failed entry', { status: 'failed' }, [], 'remove'],
  ])('close button of %s', (_, change, jobs, close) => {
    expect(queueRows(view([entry(1, change)], jobs))[0]!.close).toBe(close);
  });

  it('shows the backs of a manual-duplex print through the system dialog, so they can be sent', () => {
    const entries = [
      entry(1, { target: 'dialog', side: 'fronts', status: 'printing', printer: null }),
      entry(2, {
        target: 'dialog',
        side: 'backs',
        status: 'flip',
        printer: null,
        label: 'System dialog · Backs · 1 sheet',
      }),
      entry(3, { target: 'dialog', status: 'queued', printer: null }),
    ];
    expect(queueRows(view(entries)).map((r) => [r.title, r.line, r.printBacks])).toEqual([
      ['#2 · System dialog · Backs · 1 sheet', 'Flip the stack first', 'ready'],
    ]);
  });

  it('offers Print backs, disabled while the printer is offline', () => {
    const flip = [entry(2, { status: 'flip', side: 'backs' })];
    expect(queueRows(view(flip))[0]!.printBacks).toBe('ready');
    expect(queueRows(view(flip, [], [printer('Office', { offline: true })]))[0]!.printBacks).toBe('offline');
  });

  it('shows a print to an offline printer as not printed', () => {
    const rows = queueRows(
      view([entry(1, { status: 'spooled', note: 'Office' })], [], [printer('Office', { offline: true })]),
    );
    expect(rows[0]!.line).toBe('Printer offline, not printed · Office');
  });
});

describe('clearing', () => {
  it.each<[string, Entry[], SpoolJob[], boolean]>([
    ['nothing but the entry being sent', [entry(1, { status: 'printing' })], [], false],
    ["only another user's job", [], [spoolJob(5, { owner: 'mwangi' })], false],
    ['a sent entry', [entry(1, { status: 'done' })], [], true],
    ['a job waiting on this computer', [entry(1, { status: 'spooled' })], [], true],
    ['an own old job', [], [spoolJob(5)], true],
  ])('Clear with %s: %s', (_, entries, jobs, shown) => {
    expect(canClear(queueRows(view(entries, jobs)))).toBe(shown);
  });

  it('keeps the entry being sent, followed jobs and backs whose fronts went out', () => {
    const entries = [
      entry(1, { status: 'printing', side: 'fronts' }),
      entry(2, { status: 'flip', side: 'backs' }),
      entry(3, { status: 'queued', side: 'fronts' }),
      entry(4, { status: 'flip', side: 'backs' }),
      entry(5, { status: 'spooled', spoolId: 9 }),
      entry(6, { status: 'spooled' }),
      entry(7, { status: 'done' }),
      entry(8, { status: 'failed' }),
      entry(9, { status: 'spooled', spoolId: 10, side: 'fronts' }),
      entry(10, { status: 'flip', side: 'backs' }),
    ];
    expect(keptByClear(entries).map((e) => e.id)).toEqual([1, 2, 5, 9]);
  });

  const own = (id: number) => entry(id, { status: 'spooled', spoolId: id, seen: spoolJob(id) });
  it.each<[string, Entry[], SpoolJob[], string | null, string | null]>([
    ['no job to cancel', [entry(1, { status: 'done' })], [], null, null],
    [
      'one of the panel',
      [own(1)],
      [spoolJob(1)],
      "Cancel the job in the printer's queue? It won't print.",
      'Cancel job',
    ],
    [
      'one sent earlier',
      [],
      [spoolJob(7)],
      "Cancel the job in the printer's queue? It won't print. It was sent earlier or by another app.",
      'Cancel job',
    ],
    [
      'several sent earlier',
      [],
      [spoolJob(7), spoolJob(8)],
      "Cancel all 2 jobs in the printer's queue? They won't print. They were sent earlier or by another app.",
      'Cancel jobs',
    ],
    [
      'one of three sent earlier',
      [own(1), own(2)],
      [spoolJob(1), spoolJob(2), spoolJob(7)],
      "Cancel all 3 jobs in the printer's queue? They won't print. 1 was sent earlier or by another app.",
      'Cancel jobs',
    ],
    [
      'two of three sent earlier',
      [own(1)],
      [spoolJob(1), spoolJob(7), spoolJob(8), spoolJob(9, { owner: 'mwangi' })],
      "Cancel all 3 jobs in the printer's queue? They won't print. 2 were sent earlier or by another app.",
      'Cancel jobs',
    ],
  ])('asks before cancelling %s', (_, entries, jobs, message, confirm) => {
    const asked = clearConfirmation(queueRows(view(entries, jobs)));
    expect(asked?.message ?? null).toBe(message);
    expect(asked?.confirm ?? null).toBe(confirm);
  });
});
