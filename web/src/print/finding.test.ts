import { describe, expect, it, vi } from 'vitest';
import { reducedName } from './jobs';
import type { SpoolJob } from '../native/printing';
import { findNewJob, pickNewJob } from './finding';

const job = (id: number, document: string, change: Partial<SpoolJob> = {}): SpoolJob => ({
  id,
  document,
  state: 'waiting',
  problem: null,
  pages: 0,
  owner: null,
  ...change,
});

const doc = 'Gradewise - Marked Papers - Physics 1';

describe('reducedName', () => {
  it.each([
    ['Gradewise - Marked Papers - Physics 1', 'gradewisemarkedpapersphysics1'],
    ['  Résultats — Élève 7B ', 'résultatsélève7b'],
    ['---', ''],
  ])('%s', (name, reduced) => expect(reducedName(name)).toBe(reduced));
});

describe('pickNewJob', () => {
  it.each<[string, SpoolJob[], number | null]>([
    ['a new own job under the document name', [job(7, doc)], 7],
    ['spoolers that rewrite punctuation and case', [job(7, 'gradewise_marked papers_physics 1')], 7],
    ['a job under the previous page title', [job(7, 'Gradewise')], 7],
    ['a job that was queued before the print', [job(3, doc)], null],
    ["another user's job of the same name", [job(7, doc, { owner: 'mwangi' })], null],
    ['a job of another document', [job(7, 'Lesson plan.docx')], null],
    ['the first of two matching jobs', [job(3, doc), job(8, doc), job(9, doc)], 8],
  ])('%s', (_, jobs, id) => {
    expect(pickNewJob(jobs, new Set([3]), [doc, 'Gradewise'])?.id ?? null).toBe(id);
  });
});

describe('findNewJob', () => {
  it('reads four times, 300 ms apart, and counts a failed read as finding nothing', async () => {
    const reads = [
      () => Promise.reject(new Error('busy')),
      () => Promise.resolve([]),
      () => Promise.resolve([job(4, doc)]),
    ];
    const read = vi.fn(() => (reads.shift() ?? (() => Promise.resolve([])))());
    const sleep = vi.fn(async () => {});
    const found = await findNewJob({ read, sleep, before: new Set(), names: [doc] });
    expect(found?.id).toBe(4);
    expect(read).toHaveBeenCalledTimes(3);
    expect(sleep.mock.calls).toEqual([[300], [300]]);
  });

  it('gives up after the fourth read', async () => {
    const read = vi.fn(async () => [job(1, 'Other')]);
    const found = await findNewJob({ read, sleep: async () => {}, before: new Set(), names: [doc] });
    expect(found).toBeNull();
    expect(read).toHaveBeenCalledTimes(4);
  });
});
