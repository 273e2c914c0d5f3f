/**
 * Progress records are asked for one assessment at a time by every row that
 * shows one, but read together: requests arriving within 10 ms are gathered
 * and sent in chunks of at most 100 ids, all chunks at once. Each request names
 * its school, and ids are only ever read together with their own school's, so
 * a record asked for just before a school change is still that school's.
 */
import type { AssessmentProgress } from '../api/types';

export const progressWindowMs = 10;
export const progressChunkSize = 100;

export const emptyProgress = (assessmentId: string): AssessmentProgress => ({
  assessmentId,
  total: 0,
  marked: 0,
  grading: 0,
  waiting: 0,
  failed: 0,
});

export function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

type Waiter = { resolve: (p: AssessmentProgress) => void; reject: (e: unknown) => void };

export function createProgressBatcher(
  read: (ids: string[], schoolId: string) => Promise<AssessmentProgress[]>,
  timers: { setTimeout: (f: () => void, ms: number) => unknown } = globalThis,
) {
  /** Waiting requests by school, then by assessment id. */
  let pending = new Map<string, Map<string, Waiter[]>>();
  let scheduled = false;

  function flush() {
    const batches = pending;
    pending = new Map();
    scheduled = false;
    for (const [schoolId, batch] of batches) {
      for (const ids of chunks([...batch.keys()], progressChunkSize)) {
        read(ids, schoolId).then(
          (records) => {
            const byId = new Map(records.map((r) => [r.assessmentId, r]));
            for (const id of ids) for (const w of batch.get(id)!) w.resolve(byId.get(id) ?? emptyProgress(id));
          },
          (error: unknown) => {
            for (const id of ids) for (const w of batch.get(id)!) w.reject(error);
          },
        );
      }
    }
  }

  return (schoolId: string, assessmentId: string): Promise<AssessmentProgress> =>
    new Promise((resolve, reject) => {
      const batch = pending.get(schoolId) ?? new Map<string, Waiter[]>();
      pending.set(schoolId, batch);
      const list = batch.get(assessmentId) ?? [];
      list.push({ resolve, reject });
      batch.set(assessmentId, list);
      if (!scheduled) {
        scheduled = true;
        timers.setTimeout(flush, progressWindowMs);
      }
    });
}
