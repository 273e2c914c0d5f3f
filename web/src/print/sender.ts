/**
 * The panel's jobs go out one at a time: whenever none is being handed over,
 * the first queued one is, and its outcome is written back to the job. The
 * queue puts jobs back in line (Retry, Print backs) by changing the store;
 * this picks them up from there.
 */
import { type HandoverDeps, handOver } from './handover';
import { handedOver, nextToSend } from './jobs';
import type { PrintJobStore } from './jobStore';

export interface SenderDeps extends HandoverDeps {
  /** A monotonic clock in milliseconds. */
  now: () => number;
}

/** Starts sending the store's jobs; the answer stops it (a job being handed over still finishes). */
export function sendInTurn(store: PrintJobStore, deps: SenderDeps): () => void {
  let busy = false;
  let stopped = false;
  const next = () => {
    if (busy || stopped) return;
    const job = nextToSend(store.getState().jobs);
    if (!job) return;
    busy = true;
    store.getState().patch([job.id], () => ({ status: 'printing' }));
    // Started after the change above has reached every listener, never inside one.
    void Promise.resolve()
      .then(() => handOver(job, deps))
      .then((outcome) => {
        busy = false;
        if (stopped) return;
        store.getState().update((jobs) => handedOver(jobs, job.id, outcome, deps.now()));
        next();
      });
  };
  const unsubscribe = store.subscribe(next);
  next();
  return () => {
    stopped = true;
    unsubscribe();
  };
}
