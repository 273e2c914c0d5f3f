import { describe, expect, it } from 'vitest';
import { printer, spoolJob } from '../native/testSpooler';
import { pageSetups } from './documents';
import type { Outcome } from './handover';
import {
  type Jobs,
  type PressInput,
  afterReading,
  backsSent,
  handedOver,
  newJobs,
  nextToSend,
  printersBack,
  resent,
} from './jobs';
import type { Sheet } from './pages';
import { testPrintJob as job } from './testPrintJobs';

/** Each job as [id, status, note], the shape most steps are judged by. */
const brief = (jobs: Jobs) => jobs.map((j) => [j.id, j.status, j.note]);

describe('new jobs from a press', () => {
  const sheets = (n: number): Sheet[] => Array.from({ length: n }, (_, i) => ({ paper: 0, page: i + 1 }));
  const press = (change: Partial<PressInput>): PressInput => ({
    firstId: 4,
    target: 'print',
    document: 'marks',
    plan: { sheets: sheets(3), fronts: null },
    setup: pageSetups.sheet,
    printer: 'Office',
    copies: 1,
    blackInk: false,
    title: 'Marked Pages',
    subtitle: 'Ann Lee',
    assessmentName: 'Physics',
    pupilNames: ['Ann Lee'],
    severalCandidates: false,
    ...change,
  });

  it.each<[string, Partial<PressInput>, [number, string, string, string, number][]]>([
    ['one print', {}, [[4, 'queued', 'all', '3 pages', 3]]],
    [
      'manual duplex to a printer: the backs wait for the flipped stack',
      { plan: { sheets: sheets(3), fronts: 2 } },
      [
        [4, 'queued', 'fronts', 'Fronts · 2 sheets', 2],
        [5, 'flip', 'backs', 'Backs · 1 sheet', 1],
      ],
    ],
    [
      'manual duplex to a PDF: both sides are saved one after the other',
      { target: 'pdf', printer: null, plan: { sheets: sheets(3), fronts: 2 } },
      [
        [4, 'queued', 'fronts', 'PDF · Fronts · 2 sheets', 2],
        [5, 'queued', 'backs', 'PDF · Backs · 1 sheet', 1],
      ],
    ],
    [
      'manual duplex without backs: the fronts alone',
      { plan: { sheets: sheets(1), fronts: 1 } },
      [[4, 'queued', 'fronts', 'Fronts · 1 sheet', 1]],
    ],
    [
      'a report: no sheets of marks, one job',
      { document: 'report', setup: pageSetups.document, plan: { sheets: [], fronts: null }, title: 'Result' },
      [[4, 'queued', 'all', 'Result · Ann Lee', 0]],
    ],
  ])('%s', (_, change, expected) => {
    expect(newJobs(press(change)).map(({ job: j, sheets: s }) => [j.id, j.status, j.side, j.label, s.length])).toEqual(
      expected,
    );
  });

  it('carries the print settings, the document name, the file name and the printer', () => {
    const [made] = newJobs(press({ copies: 2, blackInk: true }));
    expect(made!.job).toMatchObject({
      settings: {
        printer: 'Office',
        copies: 2,
        landscape: false,
        margins: [0, 0, 0, 0],
        grayscale: true,
        title: 'Marked Pages — Ann Lee',
      },
      label: '3 pages · 2 copies · black ink',
      document: 'Gradewise - Marked Pages - Physics',
      fileName: 'Marked Pages - Ann Lee.pdf',
      note: 'Office',
      printer: 'Office',
      spoolId: null,
      cancelled: false,
    });
  });

  it('prints only marks in black ink', () => {
    const [made] = newJobs(
      press({ document: 'table', setup: pageSetups.landscape, plan: { sheets: [], fronts: null }, blackInk: true }),
    );
    expect(made!.job.settings).toMatchObject({ grayscale: false, landscape: true, margins: [12, 12, 12, 12] });
  });
});

describe('handing over', () => {
  it.each<[string, Jobs, number | null]>([
    ['the first queued job', [job(1, { status: 'done' }), job(2), job(3)], 2],
    ['none while one is being handed over', [job(1, { status: 'printing' }), job(2)], null],
    ['none when nothing waits', [job(1, { status: 'flip' }), job(2, { status: 'failed' })], null],
  ])('takes %s', (_, jobs, expected) => {
    expect(nextToSend(jobs)?.id ?? null).toBe(expected);
  });

  const found = spoolJob(7);
  it.each<[string, Outcome, unknown]>([
    [
      'found in its queue: spooled and stamped',
      { kind: 'spooled', note: 'Office', job: found },
      { status: 'spooled', note: 'Office', spoolId: 7, spooledAt: 500, seen: found },
    ],
    [
      'waiting for an offline printer: spooled without a job',
      { kind: 'spooled', note: 'Office', job: null },
      { status: 'spooled', spoolId: null, spooledAt: null, seen: null },
    ],
    ['sent', { kind: 'done', note: 'Saved Results.pdf' }, { status: 'done', note: 'Saved Results.pdf' }],
    ['failed', { kind: 'failed', note: "Couldn't print." }, { status: 'failed', note: "Couldn't print." }],
  ])('writes back an outcome %s', (_, outcome, expected) => {
    const after = handedOver([job(1, { status: 'printing' }), job(2)], 1, outcome, 500);
    expect(after[0]).toMatchObject(expected as object);
    expect(after[1]).toEqual(job(2));
  });

  it('drops a job whose outcome is removal (a dialog shown, a PDF save cancelled)', () => {
    expect(brief(handedOver([job(1, { status: 'printing' }), job(2)], 1, { kind: 'removed' }, 500))).toEqual([
      [2, 'queued', ''],
    ]);
  });
});

describe('after a queue reading', () => {
  const followed = (id: number, change = {}) =>
    job(id, { status: 'spooled', spoolId: 10 + id, spooledAt: 100, seen: spoolJob(10 + id), ...change });
  const reading = (ids: number[], startedAt = 200) => ({
    jobs: ids.map((id) => spoolJob(id, { state: 'printing' })),
    startedAt,
  });

  it.each<[string, Jobs, ReturnType<typeof reading>, unknown[]]>([
    ['a job still listed takes its latest record', [followed(1)], reading([11]), [[1, 'spooled', 'printing']]],
    ['a job gone from the queue is sent', [followed(1)], reading([]), [[1, 'done', 'waiting']]],
    ['a job gone while being cancelled is dropped', [followed(1, { cancelled: true })], reading([]), []],
    [
      'a job last seen cancelling is dropped',
      [followed(1, { seen: spoolJob(11, { state: 'cancelling' }) })],
      reading([]),
      [],
    ],
    [
      'a reading that began before the job was found judges nothing',
      [followed(1)],
      reading([], 100),
      [[1, 'spooled', 'waiting']],
    ],
    [
      "another printer's job is left alone",
      [followed(1, { printer: 'Hall' })],
      reading([]),
      [[1, 'spooled', 'waiting']],
    ],
    [
      'a job without a job id is left alone',
      [job(1, { status: 'spooled', spooledAt: 100 })],
      reading([]),
      [[1, 'spooled', null]],
    ],
  ])('%s', (_, jobs, read, expected) => {
    expect(afterReading(jobs, 'Office', read).map((j) => [j.id, j.status, j.seen?.state ?? null])).toEqual(expected);
  });

  it('answers the same list when the reading changes nothing', () => {
    const jobs = [job(1), job(2, { status: 'done' })];
    expect(afterReading(jobs, 'Office', reading([]))).toBe(jobs);
  });
});

describe('printers back', () => {
  const waiting = (id: number, at = 'Office') => job(id, { status: 'spooled', printer: at, note: at });

  it.each<[string, Jobs, ReturnType<typeof printer>[], unknown[]]>([
    ['a print waiting for a printer that is back is sent', [waiting(1)], [printer('Office')], [[1, 'done', 'Office']]],
    [
      'one whose printer is still offline keeps waiting',
      [waiting(1)],
      [printer('Office', { offline: true })],
      [[1, 'spooled', 'Office']],
    ],
    [
      'a job found in its queue is followed there instead',
      [job(1, { status: 'spooled', spoolId: 5 })],
      [printer('Office')],
      [[1, 'spooled', '']],
    ],
    [
      'only the printers that came back count',
      [waiting(1), waiting(2, 'Hall')],
      [printer('Office', { offline: true }), printer('Hall')],
      [
        [1, 'spooled', 'Office'],
        [2, 'done', 'Hall'],
      ],
    ],
  ])('%s', (_, jobs, printers, expected) => {
    expect(brief(printersBack(jobs, printers))).toEqual(expected);
  });
});

describe('Print backs and Retry', () => {
  it.each<[string, (jobs: Jobs) => Jobs, Jobs, unknown[]]>([
    [
      'the backs go out next, ahead of other waiting jobs',
      (j) => backsSent(j, 3),
      [job(1), job(2, { status: 'spooled' }), job(3, { status: 'flip' })],
      [
        [3, 'queued', ''],
        [1, 'queued', ''],
        [2, 'spooled', ''],
      ],
    ],
    ['only backs waiting for the flip', (j) => backsSent(j, 1), [job(1, { status: 'failed' })], [[1, 'failed', '']]],
    [
      'a failed job goes back in line under its printer',
      (j) => resent(j, 1),
      [job(1, { status: 'failed', note: "Couldn't print." })],
      [[1, 'queued', 'Office']],
    ],
    [
      'a PDF that failed has no printer to name',
      (j) => resent(j, 1),
      [job(1, { status: 'failed', printer: null, note: "Couldn't print." })],
      [[1, 'queued', '']],
    ],
    [
      'only failed jobs are sent again',
      (j) => resent(j, 1),
      [job(1, { status: 'done', note: 'Office' })],
      [[1, 'done', 'Office']],
    ],
  ])('%s', (_, step, jobs, expected) => {
    expect(brief(step(jobs))).toEqual(expected);
  });
});
