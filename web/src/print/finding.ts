/**
 * Finding a job just printed in its printer's queue. The spooler gives no id
 * back for a print, so the job is recognised as the user's own, new since the
 * print, and named like the page title the print carried.
 */
import { reducedName } from './jobs';
import type { SpoolJob } from '../native/printing';

export const findReads = 4;
export const findPauseMs = 300;

/**
 * The first job that is the user's own, was not queued before the print, and
 * carries one of `names` (the job's document name, or the page's previous
 * title, which some hosts print under instead).
 */
export function pickNewJob(
  jobs: readonly SpoolJob[],
  before: ReadonlySet<number>,
  names: readonly string[],
): SpoolJob | null {
  const wanted = new Set(names.map(reducedName));
  return jobs.find((job) => job.owner === null && !before.has(job.id) && wanted.has(reducedName(job.document))) ?? null;
}

export interface FindOptions {
  read: () => Promise<readonly SpoolJob[]>;
  sleep: (ms: number) => Promise<void>;
  before: ReadonlySet<number>;
  names: readonly string[];
}

/** Reads the queue up to four times, 300 ms apart; a failed read counts as one that found nothing. */
export async function findNewJob({ read, sleep, before, names }: FindOptions): Promise<SpoolJob | null> {
  for (let attempt = 1; attempt <= findReads; attempt++) {
    if (attempt > 1) await sleep(findPauseMs);
    const jobs = await read().catch(() => null);
    const found = jobs && pickNewJob(jobs, before, names);
    if (found) return found;
  }
  return null;
}
