/**
 * The panel's jobs go out one at a time: whenever none is being handed over,
 * the first queued one is, and its outcome is written back to the job. The
 * queue puts jobs back in line (Retry, Print backs) by changing the store;
 * this picks them up from there.
 */
import { type SentPrintJob, usePrintJobs } from '../domain/printJobs';
import { type HandoverDeps, type Outcome, handOver } from './handover';

export interface SenderDeps extends HandoverDeps {
  /** A monotonic clock in milliseconds. */
  now: () => number;
}

function settled(outcome: Outcome, now: number): Partial<SentPrintJob> {
  switch (outcome.kind) {
    case 'spooled':
      return { status: 'spooled', note: outcome.note, spoolId: outcome.job?.id ?? null, spooledAt: outcome.job ? now : null, seen: outcome.job };
    case 'done':
    case 'failed':
      return { status: outcome.kind, note: outcome.note };
    case 'removed':
      return {};
  }
}

/** Starts sending; the answer stops it (a job being handed over still finishes). */
export function sendInTurn(deps: SenderDeps): () => void {
  let busy = false;
  let stopped = false;
  const next = () => {
    if (busy || stopped) return;
    const store = usePrintJobs.getState();
    if (store.jobs.some((j) => j.status === 'printing')) return;
    const job = store.jobs.find((j) => j.status === 'queued');
    if (!job) return;
    busy = true;
    store.patch([job.id], () => ({ status: 'printing' }));
    // Started after the change above has reached every listener, never inside one.
    void Promise.resolve()
      .then(() => handOver(job, deps))
      .then((outcome) => {
        busy = false;
        if (stopped) return;
        const now = usePrintJobs.getState();
        if (outcome.kind === 'removed') now.remove([job.id]);
        else now.patch([job.id], () => settled(outcome, deps.now()));
        next();
      });
  };
  const unsubscribe = usePrintJobs.subscribe(next);
  next();
  return () => {
    stopped = true;
    unsubscribe();
  };
}
