/**
 * The print jobs of the open print panel, shared with its print queue. The
 * panel lays out the pages and hands each job to the printer, the print
 * dialog or a PDF file, one at a time; the queue shows the jobs, follows the
 * ones found in a printer's queue until they leave it, and lets the teacher
 * cancel, restart or send them again. Both sides meet only here, as plain
 * records in one small store, beside the printers the panel knows of.
 */
import { create } from 'zustand';
import type { PrintJobWire, Printer, SpoolJob } from '../native/printing';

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

interface PrintJobsState {
  jobs: SentPrintJob[];
  /** The panel's chosen printer and its latest printer list (null until the first answer). */
  chosenPrinter: string | null;
  printers: Printer[] | null;
  /** Adds a job or replaces the one with its id. */
  put: (job: SentPrintJob) => void;
  /** Changes the jobs with these ids; gone ones stay gone. */
  patch: (ids: Iterable<number>, change: (job: SentPrintJob) => Partial<SentPrintJob>) => void;
  remove: (ids: Iterable<number>) => void;
  /** The teacher flipped the stack: the backs job goes out next, ahead of other waiting jobs. */
  sendBacks: (id: number) => void;
  /** A failed job goes back in line. */
  resend: (id: number) => void;
  setPrinters: (chosen: string | null, printers: Printer[] | null) => void;
  clear: () => void;
}

export const usePrintJobs = create<PrintJobsState>((set) => ({
  jobs: [],
  chosenPrinter: null,
  printers: null,
  put: (job) =>
    set((s) => {
      const at = s.jobs.findIndex((j) => j.id === job.id);
      return { jobs: at < 0 ? [...s.jobs, job] : s.jobs.map((j, i) => (i === at ? job : j)) };
    }),
  patch: (ids, change) =>
    set((s) => {
      const wanted = new Set(ids);
      return { jobs: s.jobs.map((j) => (wanted.has(j.id) ? { ...j, ...change(j) } : j)) };
    }),
  remove: (ids) =>
    set((s) => {
      const gone = new Set(ids);
      return { jobs: s.jobs.filter((j) => !gone.has(j.id)) };
    }),
  sendBacks: (id) =>
    set((s) => {
      const backs = s.jobs.find((j) => j.id === id);
      if (backs?.status !== 'flip') return s;
      return { jobs: [{ ...backs, status: 'queued' }, ...s.jobs.filter((j) => j.id !== id)] };
    }),
  resend: (id) =>
    set((s) => ({ jobs: s.jobs.map((j) => (j.id === id && j.status === 'failed' ? { ...j, status: 'queued', note: j.printer ?? '' } : j)) })),
  setPrinters: (chosenPrinter, printers) => set({ chosenPrinter, printers }),
  clear: () => set({ jobs: [], chosenPrinter: null, printers: null }),
}));

/** A document name reduced to its letters and digits, lower-cased: spoolers shorten and decorate names. */
export function reducedName(name: string): string {
  return name.replace(/[^\p{L}\p{N}]/gu, '').toLowerCase();
}
