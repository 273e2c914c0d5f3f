/**
 * The print queue of an open print panel, kept outside React: it sends the
 * panel's entries to the printer one at a time, finds each sent job in its
 * printer's queue and follows it there until it leaves, and carries out
 * cancel, restart, re-send and clear. Screens read `view()` and subscribe.
 */
import type { SentPrintJob } from '../domain/printJobs';
import type { Printer, PrintJobWire, SpoolJob } from '../native/printing';
import { findNewJob } from './finding';
import { entryLabel } from './labels';
import {
  type Entry,
  type QueueRow,
  type QueueView,
  type Reading,
  cancelFailedText,
  cancelRefusedText,
  keptByClear,
  printFailedNote,
  queueRows,
  restartFailedText,
  restartRefusedText,
} from './rows';

export const watchEveryMs = 2000;

/** The host commands the queue uses; each rejects when the host refuses. */
export interface PrintCommands {
  listPrinters(): Promise<Printer[]>;
  readQueue(printer: string): Promise<SpoolJob[]>;
  cancelJobs(printer: string, ids: readonly number[]): Promise<number[]>;
  restartJobs(printer: string, ids: readonly number[]): Promise<number[]>;
  printPage(job: PrintJobWire, dialog: boolean): Promise<void>;
  printPdf(job: PrintJobWire, fileName: string): Promise<string | null>;
}

export interface QueueServices {
  commands: PrintCommands;
  /** Printing goes through the host's commands (inside the desktop shell). */
  inShell: boolean;
  /** The printers' queues can be watched (inside the desktop shell on Windows). */
  watchesQueues: boolean;
  /** A monotonic clock in milliseconds. */
  now(): number;
  sleep(ms: number): Promise<void>;
  /** Runs `tick` every `ms` until the answer is called. */
  every(ms: number, tick: () => void): () => void;
  /** Opens the browser view's own print dialog and returns when it closes. */
  printDialog(): void;
  title: { get(): string; set(title: string): void };
  /** Told while an entry is being handed to the printer. */
  onHandingOver(handingOver: boolean): void;
}

export interface QueueState extends QueueView {
  /** The last error of a cancel or restart, shown above the rows. */
  error: string | null;
}

function wireOf(job: SentPrintJob): PrintJobWire {
  return {
    printer: job.printer,
    copies: job.copies,
    landscape: job.landscape,
    margins: job.margins,
    grayscale: job.blackInk,
    title: job.title,
  };
}

const lastPathPart = (path: string) => path.split(/[\\/]/).pop() ?? path;

export class PrintQueue {
  private state: QueueState = { entries: [], readings: new Map(), chosenPrinter: null, printers: null, error: null };
  private readonly listeners = new Set<() => void>();
  private nextId = 1;
  private sending = false;
  private closed = false;
  private stopWatch: (() => void) | null = null;
  private watched = new Set<string>();

  constructor(private readonly services: QueueServices) {}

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

  /** Stops watching and sending; jobs already in a printer's queue stay there. */
  close(): void {
    this.closed = true;
    this.stopWatch?.();
    this.stopWatch = null;
    this.listeners.clear();
  }

  private update(change: Partial<QueueState>): void {
    if (this.closed) return;
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
    this.rewatch();
  }

  private changeEntries(change: (entries: readonly Entry[]) => Entry[]): void {
    this.update({ entries: change(this.state.entries) });
  }

  private patch(id: number, change: Partial<Entry>): void {
    this.changeEntries((entries) => entries.map((e) => (e.id === id ? { ...e, ...change } : e)));
  }

  private drop(ids: ReadonlySet<number>): void {
    this.changeEntries((entries) => entries.filter((e) => !ids.has(e.id)));
  }

  /** The entries of one press: one, or the fronts and backs of a manual-duplex print. */
  add(jobs: readonly SentPrintJob[]): void {
    let frontsId: number | null = null;
    const added = jobs.map((job): Entry => {
      const id = this.nextId++;
      const backs = job.duplex?.side === 'backs';
      const entry: Entry = {
        id,
        job,
        label: entryLabel(job),
        status: backs && job.target !== 'pdf' ? 'flip' : 'queued',
        note: '',
        printer: job.target === 'print' && this.services.inShell ? job.printer : null,
        spoolId: null,
        spooledAt: null,
        seen: null,
        cancelled: false,
        frontsId: backs ? frontsId : null,
      };
      if (job.duplex?.side === 'fronts') frontsId = id;
      return entry;
    });
    this.changeEntries((entries) => [...entries, ...added]);
    void this.pump();
  }

  /** What the panel knows of the printers: its chosen one and its latest list. */
  setPrinters(chosenPrinter: string | null, printers: readonly Printer[] | null): void {
    const changed = printers !== this.state.printers;
    this.update({ chosenPrinter, printers });
    if (!changed || !printers) return;
    const offline = new Set(printers.filter((p) => p.offline).map((p) => p.name));
    const back = this.state.entries.filter(
      (e) => e.status === 'spooled' && e.spoolId === null && e.printer !== null && !offline.has(e.printer),
    );
    if (back.length > 0) {
      const ids = new Set(back.map((e) => e.id));
      this.changeEntries((entries) => entries.map((e) => (ids.has(e.id) ? { ...e, status: 'done' } : e)));
    }
  }

  /** The backs of a manual-duplex print go out next, before other waiting prints. */
  printBacks(id: number): void {
    const backs = this.state.entries.find((e) => e.id === id);
    if (!backs || backs.status !== 'flip') return;
    this.changeEntries((entries) => [{ ...backs, status: 'queued' }, ...entries.filter((e) => e.id !== id)]);
    void this.pump();
  }

  /** Sends a failed entry again. */
  resend(id: number): void {
    const entry = this.state.entries.find((e) => e.id === id);
    if (!entry || entry.status !== 'failed') return;
    this.update({ error: null });
    this.patch(id, { status: 'queued', note: entry.printer ?? '' });
    void this.pump();
  }

  /** Removes a row's entry; a job still in its queue is cancelled instead. */
  async remove(row: QueueRow): Promise<void> {
    if (row.cancellable) return this.cancel([row]);
    if (row.entry && row.entry.status !== 'printing') this.drop(new Set([row.entry.id]));
  }

  /** Drops what is finished or not yet sent and cancels every cancellable job shown. */
  async clear(): Promise<void> {
    const rows = this.rows();
    const kept = new Set(keptByClear(this.state.entries).map((e) => e.id));
    this.drop(new Set(this.state.entries.filter((e) => !kept.has(e.id)).map((e) => e.id)));
    await this.cancel(rows.filter((r) => r.cancellable));
  }

  async cancel(rows: readonly QueueRow[]): Promise<void> {
    this.update({ error: null });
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
          const marked = new Set([...ids].map((id) => entryOf.get(id)).filter((id) => id !== undefined));
          this.changeEntries((entries) => entries.map((e) => (marked.has(e.id) ? { ...e, cancelled } : e)));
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
    if (failed) this.update({ error: cancelFailedText });
    else if (refused > 0) this.update({ error: cancelRefusedText(refused) });
    await this.readWatched();
  }

  async restart(row: QueueRow): Promise<void> {
    if (!row.job || row.printer === null) return;
    this.update({ error: null });
    try {
      const refused = await this.services.commands.restartJobs(row.printer, [row.job.id]);
      if (refused.length > 0) this.update({ error: restartRefusedText });
    } catch {
      this.update({ error: restartFailedText });
    }
    await this.readWatched();
  }

  // Sending -----------------------------------------------------------------

  private async pump(): Promise<void> {
    if (this.sending || this.closed) return;
    if (this.state.entries.some((e) => e.status === 'printing')) return;
    const next = this.state.entries.find((e) => e.status === 'queued');
    if (!next) return;
    this.sending = true;
    this.patch(next.id, { status: 'printing' });
    this.services.onHandingOver(true);
    try {
      await this.send(next);
    } catch {
      this.patch(next.id, { status: 'failed', note: printFailedNote });
    } finally {
      this.sending = false;
      this.services.onHandingOver(false);
    }
    void this.pump();
  }

  private async send(entry: Entry): Promise<void> {
    const { services } = this;
    const { job } = entry;
    const previousTitle = services.title.get();
    let unplace: (() => void) | null = null;
    try {
      services.title.set(job.document);
      unplace = await job.place();
      if (job.target === 'dialog') {
        services.printDialog();
        this.drop(new Set([entry.id]));
      } else if (job.target === 'pdf') {
        const path = await services.commands.printPdf(wireOf(job), job.fileName);
        if (path === null) this.drop(new Set([entry.id]));
        else this.patch(entry.id, { status: 'done', note: `Saved ${lastPathPart(path)}` });
      } else if (!services.inShell) {
        services.printDialog();
        this.patch(entry.id, { status: 'done', note: 'Through the print dialog' });
      } else {
        await this.printToPrinter(entry, previousTitle);
      }
    } finally {
      unplace?.();
      services.title.set(previousTitle);
    }
  }

  private async printToPrinter(entry: Entry, previousTitle: string): Promise<void> {
    const { commands } = this.services;
    const printer = entry.printer;
    const watching = printer !== null && this.services.watchesQueues;
    const before = watching ? await commands.readQueue(printer).catch(() => null) : null;
    await commands.printPage(wireOf(entry.job), false);
    const note = printer ?? '';
    if (watching && before) {
      const found = await findNewJob({
        read: () => commands.readQueue(printer),
        sleep: (ms) => this.services.sleep(ms),
        before: new Set(before.map((j) => j.id)),
        names: [entry.job.document, previousTitle],
      });
      if (found) {
        this.patch(entry.id, { status: 'spooled', spoolId: found.id, spooledAt: this.services.now(), seen: found, note });
        return;
      }
    }
    const printers = watching ? await commands.listPrinters().catch(() => null) : null;
    const offline = printers?.find((p) => p.name === printer)?.offline ?? false;
    this.patch(entry.id, { status: offline ? 'spooled' : 'done', note });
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
    let jobs: SpoolJob[];
    try {
      jobs = await this.services.commands.readQueue(printer);
    } catch {
      return;
    }
    const held = this.state.readings.get(printer);
    if (held && held.startedAt >= startedAt) return;
    const reading: Reading = { jobs, startedAt };
    const gone = new Set<number>();
    const entries = this.state.entries.map((e) => {
      if (e.status !== 'spooled' || e.spoolId === null || e.printer !== printer) return e;
      if (e.spooledAt !== null && startedAt <= e.spooledAt) return e;
      const listed = jobs.find((j) => j.id === e.spoolId);
      if (listed) return { ...e, seen: listed };
      if (e.cancelled || e.seen?.state === 'cancelling') gone.add(e.id);
      return { ...e, status: 'done' as const };
    });
    this.update({
      readings: new Map(this.state.readings).set(printer, reading),
      entries: entries.filter((e) => !gone.has(e.id)),
    });
  }
}
