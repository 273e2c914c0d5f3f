/**
 * The print queue of an open print panel, kept outside React: it follows the
 * jobs the panel sent, in their printers' queues until they leave them, shows
 * the other jobs of the chosen printer's queue, and carries out cancel,
 * restart, re-send and clear. The jobs live in the panel's job store, given
 * to it; re-sending and Print backs put a job back in line there for the
 * sender. Screens read `view()` and subscribe.
 */
import type { PrintCommands, SpoolJob } from '../../native/printing';
import { type Reading, afterReading, printersBack } from '../jobs';
import type { PrintJobStore } from '../jobStore';
import {
  type QueueRow,
  type QueueView,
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

export class PrintQueue {
  private readings: ReadonlyMap<string, Reading> = new Map();
  private error: string | null = null;
  private state: QueueState;
  private readonly listeners = new Set<() => void>();
  private closed = false;
  private stopWatch: (() => void) | null = null;
  private watched = new Set<string>();
  private readonly unsubscribe: () => void;

  constructor(
    private readonly store: PrintJobStore,
    private readonly services: QueueServices,
  ) {
    this.state = this.build();
    this.unsubscribe = store.subscribe((now, before) => {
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
    const { jobs: entries, chosenPrinter, printers } = this.store.getState();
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

  private printersChanged(): void {
    const { printers, update } = this.store.getState();
    if (printers) update((jobs) => printersBack(jobs, printers));
  }

  /** The backs of a manual-duplex print go out next, before other waiting prints. */
  printBacks(id: number): void {
    this.store.getState().sendBacks(id);
  }

  /** Sends a failed job again. */
  resend(id: number): void {
    this.setError(null);
    this.store.getState().resend(id);
  }

  /** Removes a row's job; a job still in its queue is cancelled instead. */
  async remove(row: QueueRow): Promise<void> {
    if (row.cancellable) return this.cancel([row]);
    if (row.entry && row.entry.status !== 'printing') this.store.getState().remove([row.entry.id]);
  }

  /** Drops what is finished or not yet sent and cancels every cancellable job shown. */
  async clear(): Promise<void> {
    const rows = this.rows();
    const entries = this.store.getState().jobs;
    const kept = new Set(keptByClear(entries).map((e) => e.id));
    this.store.getState().remove(entries.filter((e) => !kept.has(e.id)).map((e) => e.id));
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
          this.store.getState().patch(marked, () => ({ cancelled }));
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
    if (now.size > 0 && !this.stopWatch)
      this.stopWatch = this.services.every(watchEveryMs, () => void this.readWatched());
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
    const reading = { jobs: listed, startedAt };
    this.readings = new Map(this.readings).set(printer, reading);
    this.store.getState().update((jobs) => afterReading(jobs, printer, reading));
    this.changed();
  }
}
