/**
 * The print queue's pure rules: the panel's entries and the printers' queue
 * readings turned into the rows the teacher sees, with each row's status
 * text, trouble and buttons, and the texts of clearing and cancelling.
 */
import { type PrintJobStatus, type Reading, type SentPrintJob, reducedName } from '../jobs';
import { counted } from '../../lib/format';
import type { Printer, SpoolJob } from '../../native/printing';

/** One of the panel's jobs, as the queue lists it. */
export type Entry = SentPrintJob;

export type Trouble = 'offline' | 'paperOut' | 'paperJam' | 'attention';

export interface QueueView {
  entries: readonly Entry[];
  readings: ReadonlyMap<string, Reading>;
  chosenPrinter: string | null;
  printers: readonly Printer[] | null;
}

export interface QueueRow {
  key: string;
  entry: Entry | null;
  printer: string | null;
  job: SpoolJob | null;
  /** The entry's label, or the job's document name for other jobs. */
  label: string;
  title: string;
  line: string;
  trouble: Trouble | null;
  cancellable: boolean;
  restartable: boolean;
  /** A failed entry that can be sent again. */
  resendable: boolean;
  /** "Print backs" on a `flip` entry: whether its printer is offline. */
  printBacks: 'ready' | 'offline' | null;
  close: 'cancel' | 'remove' | null;
}

export function printerTrouble(printer: Printer | undefined): Trouble | null {
  if (!printer) return null;
  return printer.offline ? 'offline' : printer.problem;
}

/** The job's own, not cancelling already: the only jobs the spooler lets this user cancel or restart. */
export function isCancellable(job: SpoolJob | null): job is SpoolJob {
  return job !== null && job.owner === null && job.state !== 'cancelling';
}

/**
 * A restart prints the job again from its first page, so it is offered only
 * for a job that a jam, empty tray or other fault held up: on a healthy job
 * it would print the first pages again onto the next sheets in the tray.
 * An offline printer has printed nothing yet, so there is nothing to restart.
 */
export function isRestartable(job: SpoolJob | null, trouble: Trouble | null): boolean {
  return (
    isCancellable(job) &&
    trouble !== null &&
    trouble !== 'offline' &&
    (job.state === 'waiting' || job.state === 'printing')
  );
}

export function rowTrouble(printer: Trouble | null, job: SpoolJob | null): Trouble | null {
  if (printer === 'offline') return 'offline';
  if (!job) return null;
  if (job.problem) return job.problem;
  return job.state === 'printing' ? printer : null;
}

const troubleTexts: Record<Trouble, string> = {
  offline: 'Printer offline, not printed',
  paperOut: 'Out of paper, not finished',
  paperJam: 'Paper jam, not finished',
  attention: 'Printer needs attention, not finished',
};

const entryTexts: Record<Exclude<PrintJobStatus, 'spooled'>, string> = {
  queued: 'Waiting',
  flip: 'Flip the stack first',
  printing: 'Sending to the printer…',
  done: 'Sent',
  failed: 'Failed',
};

/** The status text of a job in a queue (a `spooled` entry, or another job). */
export function queuedJobText(job: SpoolJob | null, trouble: Trouble | null): string {
  if (job?.state === 'cancelling') return 'Cancelling…';
  if (job?.state === 'paused') return 'Paused';
  if (trouble) return troubleTexts[trouble];
  if (job?.state === 'sending') return 'Going into the queue…';
  if (job?.state === 'printing') return 'Printing…';
  return 'Waiting for the printer';
}

function secondLine(status: string, job: SpoolJob | null, note: string): string {
  const parts = [status];
  if (job && job.pages > 0) parts.push(counted(job.pages, 'page', 'pages'));
  if (note) parts.push(note);
  return parts.join(' · ');
}

function entryRow(entry: Entry, view: QueueView, byName: ReadonlyMap<string, Printer>): QueueRow {
  let job: SpoolJob | null = null;
  if (entry.status === 'spooled' && entry.spoolId !== null) {
    const listed =
      entry.printer === null ? undefined : view.readings.get(entry.printer)?.jobs.find((j) => j.id === entry.spoolId);
    job = listed ?? entry.seen;
  }
  const printer = entry.printer === null ? undefined : byName.get(entry.printer);
  const trouble = rowTrouble(printerTrouble(printer), job);
  const status = entry.status === 'spooled' ? queuedJobText(job, trouble) : entryTexts[entry.status];
  const cancellable = entry.status === 'spooled' && isCancellable(job);
  let close: QueueRow['close'] = null;
  if (cancellable) close = 'cancel';
  else if (entry.status !== 'printing' && !(entry.status === 'spooled' && job)) close = 'remove';
  return {
    key: `entry-${entry.id}`,
    entry,
    printer: entry.printer,
    job,
    label: entry.label,
    title: `#${entry.id} · ${entry.label}`,
    line: secondLine(status, job, entry.note),
    trouble,
    cancellable,
    restartable: entry.status === 'spooled' && isRestartable(job, trouble),
    resendable: entry.status === 'failed',
    printBacks: entry.status === 'flip' ? (printer?.offline ? 'offline' : 'ready') : null,
    close,
  };
}

function otherJobRow(printerName: string, job: SpoolJob, printer: Printer | undefined): QueueRow {
  const trouble = rowTrouble(printerTrouble(printer), job);
  const label = job.document || 'Untitled';
  const cancellable = isCancellable(job);
  return {
    key: `job-${printerName}-${job.id}`,
    entry: null,
    printer: printerName,
    job,
    label,
    title: label,
    line: secondLine(queuedJobText(job, trouble), job, job.owner === null ? '' : `From ${job.owner}`),
    trouble,
    cancellable,
    restartable: isRestartable(job, trouble),
    resendable: false,
    printBacks: null,
    close: cancellable ? 'cancel' : null,
  };
}

/**
 * A print through the system dialog is over once the dialog closes, so its
 * entry is not listed; the backs of a manual-duplex print wait for the
 * teacher to flip the stack, and their row carries "Print backs".
 */
const listed = (e: Entry): boolean => e.target !== 'dialog' || e.side === 'backs';

/**
 * The rows under "Print queue": the panel's unfinished entries newest first,
 * then the other jobs in the chosen printer's queue, then the sent entries
 * newest first.
 */
export function queueRows(view: QueueView): QueueRow[] {
  const byName = new Map((view.printers ?? []).map((p) => [p.name, p]));
  const shown = view.entries.filter(listed).toSorted((a, b) => b.id - a.id);
  const rows = shown.filter((e) => e.status !== 'done').map((e) => entryRow(e, view, byName));

  const chosen = view.chosenPrinter;
  const reading = chosen === null ? undefined : view.readings.get(chosen);
  if (chosen !== null && reading) {
    const own = new Set(view.entries.filter((e) => e.printer === chosen && e.spoolId !== null).map((e) => e.spoolId));
    const incoming = view.entries
      .filter((e) => e.status === 'printing' && e.printer === chosen)
      .map((e) => reducedName(e.document));
    for (const job of reading.jobs) {
      if (own.has(job.id)) continue;
      if (job.state === 'sending' && incoming.includes(reducedName(job.document))) continue;
      rows.push(otherJobRow(chosen, job, byName.get(chosen)));
    }
  }

  for (const e of shown) if (e.status === 'done') rows.push(entryRow(e, view, byName));
  return rows;
}

/** Whether "Clear" has anything to do. */
export function canClear(rows: readonly QueueRow[]): boolean {
  return rows.some(
    (row) =>
      row.cancellable ||
      (row.entry !== null &&
        (['queued', 'done', 'failed'].includes(row.entry.status) ||
          (row.entry.status === 'spooled' && row.job === null))),
  );
}

/** The fronts of a manual-duplex print are added just before its backs. */
function frontsOf(entries: readonly Entry[], backs: Entry): Entry | undefined {
  return entries.find((e) => e.id === backs.id - 1 && e.side === 'fronts');
}

/**
 * The entries "Clear" keeps: the one being sent, those followed in a queue,
 * and backs still waiting for fronts that went out.
 */
export function keptByClear(entries: readonly Entry[]): Entry[] {
  return entries.filter((e) => {
    if (e.status === 'printing') return true;
    if (e.status === 'spooled') return e.spoolId !== null;
    if (e.status === 'flip') {
      const fronts = frontsOf(entries, e)?.status;
      return fronts !== 'queued' && fronts !== 'spooled';
    }
    return false;
  });
}

export interface Confirmation {
  message: string;
  keep: string;
  confirm: string;
}

/** What "Clear" asks before it cancels jobs in a queue; null when it cancels none. */
export function clearConfirmation(rows: readonly QueueRow[]): Confirmation | null {
  const jobs = rows.filter((r) => r.cancellable);
  if (jobs.length === 0) return null;
  const foreign = jobs.filter((r) => r.entry === null).length;
  const one = jobs.length === 1;
  let message = one
    ? "Cancel the job in the printer's queue? It won't print."
    : `Cancel all ${jobs.length} jobs in the printer's queue? They won't print.`;
  if (foreign === jobs.length)
    message += one ? ' It was sent earlier or by another app.' : ' They were sent earlier or by another app.';
  else if (foreign > 0)
    message +=
      foreign === 1 ? ' 1 was sent earlier or by another app.' : ` ${foreign} were sent earlier or by another app.`;
  return { message, keep: 'Keep', confirm: one ? 'Cancel job' : 'Cancel jobs' };
}

export function restartConfirmation(label: string): Confirmation {
  return {
    message: `Load paper or clear the jam first. Then ${label} prints again from its first page, so take out any of its pages that already came out.`,
    keep: 'Not yet',
    confirm: 'Print again',
  };
}

export const cancelFailedText = "Couldn't cancel. Try again.";
export const restartRefusedText = "Couldn't print it again. Try again, or restart it in Windows' print queue.";
export const restartFailedText = "Couldn't print it again. Try again.";

export function cancelRefusedText(refused: number): string {
  return `${counted(refused, 'job', 'jobs')} couldn't be cancelled. Try again, or cancel in Windows' print queue.`;
}
