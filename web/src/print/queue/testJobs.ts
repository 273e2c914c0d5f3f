/** Small builders of the panel's jobs and of the queue's services, for the print queue's tests. */
import type { SentPrintJob } from '../jobs';
import type { PrintJobStore } from '../jobStore';
import { testPrintJob } from '../testPrintJobs';
import type { FakeSpooler } from '../../native/testSpooler';
import type { QueueServices } from './queue';

/** One of the panel's jobs as the queue lists it. */
export const entry = testPrintJob;

export interface TestServices extends QueueServices {
  /** Runs the watch timer once. */
  tick(): void;
  /** Moves the clock on, as time passing between two readings. */
  later(): number;
}

export function testServices(spooler: FakeSpooler, change: Partial<QueueServices> = {}): TestServices {
  let clock = 0;
  const ticks = new Set<() => void>();
  return {
    commands: spooler,
    watchesQueues: true,
    now: () => ++clock,
    every: (_ms, tick) => {
      ticks.add(tick);
      return () => ticks.delete(tick);
    },
    tick: () => {
      for (const tick of ticks) tick();
    },
    later: () => ++clock,
    ...change,
  };
}

/** A job the panel sent to Office and found in its queue, as the panel leaves it in the store. */
export function sentToOffice(
  store: PrintJobStore,
  spooler: FakeSpooler,
  services: TestServices,
  id: number,
  change: Partial<SentPrintJob> = {},
): SentPrintJob {
  const found = spooler.add('Office', { document: change.document ?? 'Gradewise - Marked Pages - Physics 1' });
  const job = entry(id, {
    status: 'spooled',
    note: 'Office',
    spoolId: found.id,
    spooledAt: services.later(),
    seen: found,
    ...change,
  });
  store.getState().put(job);
  return job;
}
