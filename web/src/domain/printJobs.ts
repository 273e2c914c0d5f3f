/**
 * Print jobs the print panel has handed over, for the print queue to follow.
 * The panel lays out the pages and hands each job to the printer, the print
 * dialog or a PDF file; the queue shows the jobs, finds them in the printer's
 * queue and carries the second pass of a manual-duplex print. Both sides meet
 * only here, as plain records in one small store.
 */
import { create } from 'zustand';

/** What `print_page` and `print_pdf` receive with every job. */
export interface PrintSettings {
  /** The printer's name; null prints to the default printer. */
  printer: string | null;
  copies: number;
  landscape: boolean;
  /** Millimetres: top, right, bottom, left. */
  margins: readonly [number, number, number, number];
  grayscale: boolean;
  title: string;
}

export type PrintTarget = 'print' | 'dialog' | 'pdf';

/** Which pass of a manual-duplex print a job is; `all` for every other print. */
export type PrintSide = 'all' | 'fronts' | 'backs';

export type SentJobStatus =
  /** Waiting its turn behind another job. */
  | 'queued'
  /** Manual-duplex backs: waiting until the teacher has flipped the stack. */
  | 'flip'
  | 'sending'
  /** Handed over: in the printer's queue, through the dialog, or saved. */
  | 'sent'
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
  status: SentJobStatus;
  /** A second line: the printer's name, "Saved <file>", or why it failed. */
  note: string;
  /** When the job was handed over (`performance.now()`), once it has been. */
  sentAt: number | null;
}

interface PrintJobsState {
  jobs: SentPrintJob[];
  /** Adds a job or replaces the one with its id. */
  put: (job: SentPrintJob) => void;
  remove: (id: number) => void;
  /** The teacher flipped the stack: the backs job is sent next. */
  sendBacks: (id: number) => void;
  clear: () => void;
}

export const usePrintJobs = create<PrintJobsState>((set) => ({
  jobs: [],
  put: (job) =>
    set((s) => {
      const at = s.jobs.findIndex((j) => j.id === job.id);
      return { jobs: at < 0 ? [...s.jobs, job] : s.jobs.map((j, i) => (i === at ? job : j)) };
    }),
  remove: (id) => set((s) => ({ jobs: s.jobs.filter((j) => j.id !== id) })),
  sendBacks: (id) => set((s) => ({ jobs: s.jobs.map((j) => (j.id === id && j.status === 'flip' ? { ...j, status: 'queued' } : j)) })),
  clear: () => set({ jobs: [] }),
}));
