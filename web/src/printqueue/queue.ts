/**
 * The print queue of an open print panel, kept outside React: it follows the
 * jobs the panel sent, in their printers' queues until they leave them, shows
 * the other jobs of the chosen printer's queue, and carries out cancel,
 * restart, re-send and clear. The jobs live in the panel's print-job store;
 * re-sending and Print backs put a job back in line there for the panel to
 * send. Screens read `view()` and subscribe.
 */
import { type SentPrintJob, usePrintJobs } from '../domain/printJobs';
import type { PrintCommands, SpoolJob } from '../native/printing';
import {
  type QueueRow,
  type QueueView,
  type Reading,
  cancelFailedText,
  cancelRefusedText,
  keptByClear,
  queueRows,
  restartFailedText,
  restartRefusedText,
} from './rows';

export const watchEveryMs = 2000;

export interface QueueServices {
  commands: Pick<PrintCommands, 'readQueue' | 'cancelJobs' | 'restartJobs'>;
  /** The printers' queues can be watched (inside the desktop shell on Windows). */
  watchesQueues: boolean;
  /** A monotonic clock in milliseconds, the one the panel stamps found jobs with. */
  now(): number;
  /** Runs `tick` every `ms` until the answer is called. */
  every(ms: number, tick: () => void): () => void;
}

export interface QueueState extends QueueView {
  /** The last error of a cancel or restart, shown above the rows. */
  error: string | null;
}

const jobs = () => usePrintJobs.getState();

export class PrintQueue {
  private readings: ReadonlyMap<string, Reading> = new Map();
  private error: string | null = null;
  private state: QueueState;
  private readonly listeners = new Set<() => void>();
  private closed = false;
  private stopWatch: (() => void) | null = null;
  private watched = new Set<string>();
  private readonly unsubscribe: () => void;

  constructor(private readonly services: QueueServices) {
    this.state = this.build();
    this.unsubscribe = usePrintJobs.subscribe((now, before) => {
      if (now.printers !== before.printers) this.printersChanged();
      this.changed();
    });
    this.rewatch();
  }

  view(): QueueState {
    return this.state;
  }

  rows(): QueueRow[] {
    return queueRows(this.state);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Stops watching; jobs already in a printer's queue stay there. */
  close(): void {
    this.closed = true;
    this.unsubscribe();
    this.stopWatch?.();
    this.stopWatch = null;
    this.listeners.clear();
  }

  private build(): QueueState {
    const { jobs: entries, chosenPrinter, printers } = jobs();
    return { entries, chosenPrinter, printers, readings: this.readings, error: this.error };
  }

  private changed(): void {
    if (this.closed) return;
    this.state = this.build();
    for (const listener of this.listeners) listener();
    this.rewatch();
  }

  private setError(error: string | null): void {
    this.error = error;
    this.changed();
  }

  /** A print that waited on this computer has gone out once its printer is back. */
  private printersChanged(): void {
    const { printers, jobs: entries, patch } = jobs();
    if (!printers) return;
    const offline = new Set(printers.filter((p) => p.offline).map((p) => p.name));
    const back = entries.filter((e) => e.status === 'spooled' && e.spoolId === null && e.printer !== null && !offline.has(e.printer));
    if (back.length > 0) patch(back.map((e) => e.id), () => ({ status: 'done' }));
  }

  /** The backs of a manual-duplex print go out next, before other waiting prints. */
  printBacks(id: number): void {
    jobs().sendBacks(id);
  }

  /** Sends a failed job again. */
  resend(id: number): void {
    this.setError(null);
    jobs().resend(id);
  }

  /** Removes a row's job; a job still in its queue is cancelled instead. */
  async remove(row: QueueRow): Promise<void> {
    if (row.cancellable) return this.cancel([row]);
    if (row.entry && row.entry.status !== 'printing') jobs().remove([row.entry.id]);
  }

  /** Drops what is finished or not yet sent and cancels every cancellable job shown. */
  async clear(): Promise<void> {
    const rows = this.rows();
    const entries = jobs().jobs;
    const kept = new Set(keptByClear(entries).map((e) => e.id));
    jobs().remove(entries.filter((e) => !kept.has(e.id)).map((e) => e.id));
    await this.cancel(rows.filter((r) => r.cancellable));
  }

  async cancel(rows: readonly QueueRow[]): Promise<void> {
    this.setError(null);
    const byPrinter = new Map<string, QueueRow[]>();
    for (const row of rows) {
      if (!row.cancellable || row.printer === null) continue;
      byPrinter.set(row.printer, [...(byPrinter.get(row.printer) ?? []), row]);
    }
    let refused = 0;
    let failed = false;
    await Promise.all(
      [...byPrinter].map(async ([printer, group]) => {
        const entryOf = new Map(group.filter((r) => r.entry).map((r) => [r.job!.id, r.entry!.id]));
        const mark = (ids: Iterable<number>, cancelled: boolean) => {
          const marked = [...ids].map((id) => entryOf.get(id)).filter((id) => id !== undefined);
          jobs().patch(marked, () => ({ cancelled }));
        };
        const ids = group.map((r) => r.job!.id);
        mark(ids, true);
        try {
          const refusedIds = await this.services.commands.cancelJobs(printer, ids);
          refused += refusedIds.length;
          mark(refusedIds, false);
        } catch {
          failed = true;
          mark(ids, false);
        }
      }),
    );
    if (failed) this.setError(cancelFailedText);
    else if (refused > 0) this.setError(cancelRefusedText(refused));
    await this.readWatched();
  }

  async restart(row: QueueRow): Promise<void> {
    if (!row.job || row.printer === null) return;
    this.setError(null);
    try {
      const refused = await this.services.commands.restartJobs(row.printer, [row.job.id]);
      if (refused.length > 0) this.setError(restartRefusedText);
    } catch {
      this.setError(restartFailedText);
    }
    await this.readWatched();
  }

  // Watching ----------------------------------------------------------------

  private watchedPrinters(): Set<string> {
    const set = new Set<string>();
    if (!this.services.watchesQueues) return set;
    const { chosenPrinter, printers, entries } = this.state;
    const software = printers?.find((p) => p.name === chosenPrinter)?.software ?? false;
    if (chosenPrinter !== null && !software) set.add(chosenPrinter);
    for (const e of entries) if (e.status === 'spooled' && e.spoolId !== null && e.printer !== null) set.add(e.printer);
    return set;
  }

  private rewatch(): void {
    if (this.closed) return;
    const now = this.watchedPrinters();
    const added = [...now].filter((p) => !this.watched.has(p));
    this.watched = now;
    if (now.size > 0 && !this.stopWatch) this.stopWatch = this.services.every(watchEveryMs, () => void this.readWatched());
    if (now.size === 0 && this.stopWatch) {
      this.stopWatch();
      this.stopWatch = null;
    }
    for (const printer of added) void this.readPrinter(printer);
  }

  private async readWatched(): Promise<void> {
    await Promise.all([...this.watched].map((p) => this.readPrinter(p)));
  }

  private async readPrinter(printer: string): Promise<void> {
    const startedAt = this.services.now();
    let listed: SpoolJob[];
    try {
      listed = await this.services.commands.readQueue(printer);
    } catch {
      return;
    }
    if (this.closed) return;
    const held = this.readings.get(printer);
    if (held && held.startedAt >= startedAt) return;
    this.readings = new Map(this.readings).set(printer, { jobs: listed, startedAt });
    // Only jobs found before this reading began can be judged by it.
    const followed = (e: SentPrintJob) =>
      e.status === 'spooled' && e.spoolId !== null && e.printer === printer && e.spooledAt !== null && startedAt > e.spooledAt;
    const store = jobs();
    const gone: number[] = [];
    const left: number[] = [];
    for (const e of store.jobs.filter(followed)) {
      if (listed.some((j) => j.id === e.spoolId)) continue;
      if (e.cancelled || e.seen?.state === 'cancelling') gone.push(e.id);
      else left.push(e.id);
    }
    const still = store.jobs.filter((e) => followed(e) && listed.some((j) => j.id === e.spoolId)).map((e) => e.id);
    if (still.length > 0) store.patch(still, (e) => ({ seen: listed.find((j) => j.id === e.spoolId)! }));
    if (left.length > 0) store.patch(left, () => ({ status: 'done' }));
    if (gone.length > 0) store.remove(gone);
    this.changed();
  }
}
