/**
 * The print jobs of the open print panel and every step of their lifecycle,
 * as pure functions from a job list to the next: new jobs from a press of a
 * print button, the outcome of handing one over, a printer's queue reading,
 * the printers coming back, Print backs and Retry. The sender, the queue
 * watcher and the panel apply them through the panel's job store
 * (jobStore.ts); nothing here keeps state or does I/O.
 */
import type { PrintJobWire, Printer, SpoolJob } from '../native/printing';
import type { PrintDocument } from './candidates';
import type { PageSetup } from './documents';
import type { PrintPlan, Sheet } from './pages';
import type { Outcome } from './handover';
import { jobDocument, jobLabel, jobTitle, pdfFileName } from './texts';

/** What `print_page` and `print_pdf` receive with every job. */
export type PrintSettings = PrintJobWire;

export type PrintTarget = 'print' | 'dialog' | 'pdf';

/** Which pass of a manual-duplex print a job is; `all` for every other print. */
export type PrintSide = 'all' | 'fronts' | 'backs';

export type PrintJobStatus =
  /** Waiting its turn behind another job. */
  | 'queued'
  /** Manual-duplex backs: waiting until the teacher has flipped the stack. */
  | 'flip'
  /** Being handed to the printer, the dialog or the PDF file. */
  | 'printing'
  /** In the printer's queue, or waiting on this computer for an offline printer. */
  | 'spooled'
  | 'done'
  | 'failed';

export interface SentPrintJob {
  /** Counts from 1 within the open panel. */
  id: number;
  target: PrintTarget;
  /** The job as the list shows it, e.g. "Fronts · 2 sheets · 2 students". */
  label: string;
  /** The page title while the job prints, which the spooler names the job after. */
  document: string;
  settings: PrintSettings;
  /** Sheets of paper the job prints (pages, counting blanks). */
  pages: number;
  side: PrintSide;
  /** The suggested file name for a PDF. */
  fileName: string;
  status: PrintJobStatus;
  /** A second line: the printer's name, "Saved <file>", or why it failed. */
  note: string;
  /** The printer whose queue the job goes into (a print inside the desktop shell), else null. */
  printer: string | null;
  /** The job's id in its printer's queue, once found there. */
  spoolId: number | null;
  /** When it was found there (`performance.now()`). */
  spooledAt: number | null;
  /** The queue's last record of it. */
  seen: SpoolJob | null;
  /** A cancel request is under way. */
  cancelled: boolean;
}

/** A document name reduced to its letters and digits, lower-cased: spoolers shorten and decorate names. */
export function reducedName(name: string): string {
  return name.replace(/[^\p{L}\p{N}]/gu, '').toLowerCase();
}

export type Jobs = readonly SentPrintJob[];

/** Adds a job or replaces the one with its id. */
export function put(jobs: Jobs, job: SentPrintJob): Jobs {
  const at = jobs.findIndex((j) => j.id === job.id);
  return at < 0 ? [...jobs, job] : jobs.map((j, i) => (i === at ? job : j));
}

/** Changes the jobs with these ids; gone ones stay gone. */
export function patched(jobs: Jobs, ids: Iterable<number>, change: (job: SentPrintJob) => Partial<SentPrintJob>): Jobs {
  const wanted = new Set(ids);
  return jobs.map((j) => (wanted.has(j.id) ? { ...j, ...change(j) } : j));
}

export function without(jobs: Jobs, ids: Iterable<number>): Jobs {
  const gone = new Set(ids);
  return jobs.filter((j) => !gone.has(j.id));
}

/** What one press of a print button asks for; the plan is empty for documents other than marks. */
export interface PressInput {
  /** The id of the first new job; a manual-duplex print takes two. */
  firstId: number;
  target: PrintTarget;
  document: PrintDocument;
  plan: PrintPlan;
  setup: PageSetup;
  /** The chosen printer's name (a print inside the desktop shell), else null. */
  printer: string | null;
  copies: number;
  blackInk: boolean;
  title: string;
  subtitle: string;
  assessmentName: string | null;
  pupilNames: readonly string[];
  severalCandidates: boolean;
}

/**
 * The jobs of one press, each with the sheets it prints: one job, or with
 * manual duplex a fronts job and a backs job that waits for the flipped stack
 * (a PDF needs no flipping, so its backs are saved straight after).
 */
export function newJobs(p: PressInput): { job: SentPrintJob; sheets: Sheet[] }[] {
  const marks = p.document === 'marks';
  const settings: PrintSettings = {
    printer: p.printer,
    copies: p.copies,
    landscape: p.setup.landscape,
    margins: p.setup.margins,
    grayscale: marks && p.blackInk,
    title: jobTitle(p.title, p.subtitle),
  };
  const parts: { side: PrintSide; sheets: Sheet[] }[] =
    marks && p.plan.fronts !== null
      ? [
          { side: 'fronts' as const, sheets: p.plan.sheets.slice(0, p.plan.fronts) },
          { side: 'backs' as const, sheets: p.plan.sheets.slice(p.plan.fronts) },
        ].filter((part) => part.sheets.length > 0)
      : [{ side: 'all', sheets: p.plan.sheets }];
  return parts.map((part, i) => {
    const pages = marks ? part.sheets.length : 0;
    const label = jobLabel({
      document: p.document,
      target: p.target,
      side: part.side,
      pages,
      pupilNames: p.pupilNames,
      severalCandidates: p.severalCandidates,
      copies: p.copies,
      blackInk: p.blackInk,
    });
    const job: SentPrintJob = {
      id: p.firstId + i,
      target: p.target,
      label,
      document: jobDocument(p.title, p.assessmentName),
      settings,
      pages,
      side: part.side,
      fileName: pdfFileName(p.title, p.subtitle, part.side),
      status: part.side === 'backs' && p.target !== 'pdf' ? 'flip' : 'queued',
      note: settings.printer ?? '',
      printer: settings.printer,
      spoolId: null,
      spooledAt: null,
      seen: null,
      cancelled: false,
    };
    return { job, sheets: part.sheets };
  });
}

/** The job to hand over next: the first queued one, unless one is being handed over already. */
export function nextToSend(jobs: Jobs): SentPrintJob | null {
  if (jobs.some((j) => j.status === 'printing')) return null;
  return jobs.find((j) => j.status === 'queued') ?? null;
}

/** A job's outcome written back to it; `now` stamps a job found in its printer's queue. */
export function handedOver(jobs: Jobs, id: number, outcome: Outcome, now: number): Jobs {
  switch (outcome.kind) {
    case 'removed':
      return without(jobs, [id]);
    case 'spooled':
      return patched(jobs, [id], () => ({
        status: 'spooled',
        note: outcome.note,
        spoolId: outcome.job?.id ?? null,
        spooledAt: outcome.job ? now : null,
        seen: outcome.job,
      }));
    case 'done':
    case 'failed':
      return patched(jobs, [id], () => ({ status: outcome.kind, note: outcome.note }));
  }
}

/** One printer's queue as read, and when that read began (monotonic clock). */
export interface Reading {
  jobs: readonly SpoolJob[];
  startedAt: number;
}

/**
 * The jobs after a reading of `printer`'s queue: a followed job still listed
 * takes the listed record; one that has gone is sent, or dropped when it was
 * being cancelled (here or from the system's own queue window). Only jobs
 * found before the reading began are judged by it. Answers `jobs` itself when
 * nothing changed.
 */
export function afterReading(jobs: Jobs, printer: string, reading: Reading): Jobs {
  const followed = (e: SentPrintJob) =>
    e.status === 'spooled' &&
    e.spoolId !== null &&
    e.printer === printer &&
    e.spooledAt !== null &&
    reading.startedAt > e.spooledAt;
  if (!jobs.some(followed)) return jobs;
  return jobs.flatMap((e) => {
    if (!followed(e)) return [e];
    const listed = reading.jobs.find((j) => j.id === e.spoolId);
    if (listed) return [{ ...e, seen: listed }];
    if (e.cancelled || e.seen?.state === 'cancelling') return [];
    return [{ ...e, status: 'done' as const }];
  });
}

/** A print that waited on this computer has gone out once its printer is no longer offline. */
export function printersBack(jobs: Jobs, printers: readonly Printer[]): Jobs {
  const offline = new Set(printers.filter((p) => p.offline).map((p) => p.name));
  const back = jobs.filter(
    (e) => e.status === 'spooled' && e.spoolId === null && e.printer !== null && !offline.has(e.printer),
  );
  return back.length === 0
    ? jobs
    : patched(
        jobs,
        back.map((e) => e.id),
        () => ({ status: 'done' }),
      );
}

/** The teacher flipped the stack: the backs job goes out next, ahead of other waiting jobs. */
export function backsSent(jobs: Jobs, id: number): Jobs {
  const backs = jobs.find((j) => j.id === id);
  if (backs?.status !== 'flip') return jobs;
  return [{ ...backs, status: 'queued' }, ...jobs.filter((j) => j.id !== id)];
}

/** A failed job goes back in line, its note the printer's name again. */
export function resent(jobs: Jobs, id: number): Jobs {
  const job = jobs.find((j) => j.id === id);
  if (job?.status !== 'failed') return jobs;
  return patched(jobs, [id], (j) => ({ status: 'queued', note: j.printer ?? '' }));
}
