/**
 * The host's printer and printing commands: the printer list, a printer's
 * queue with cancel and restart, and printing or saving the page. Answers are
 * checked here, so a host answering in an unexpected shape fails as a rejected
 * call rather than inside a screen.
 */
import { z } from 'zod/mini';
import { invoke } from './bridge';
import { withNativeDialog } from './dialogFocus';

export const printerShape = z.object({
  name: z.string(),
  default: z.boolean(),
  offline: z.boolean(),
  software: z.boolean(),
  problem: z.nullable(z.enum(['paperJam', 'paperOut', 'attention'])),
  jobs: z.number(),
});

const spoolJobShape = z.object({
  id: z.number(),
  document: z.string(),
  state: z.enum(['sending', 'waiting', 'printing', 'paused', 'cancelling']),
  problem: z.nullable(z.enum(['paperOut', 'attention'])),
  pages: z.number(),
  owner: z.nullable(z.string()),
});

export type Printer = z.infer<typeof printerShape>;
export type SpoolJob = z.infer<typeof spoolJobShape>;

/** The settings sent with every print; margins in millimetres, top, right, bottom, left. */
export interface PrintJobWire {
  /** The printer's name; null prints to the default printer. */
  printer: string | null;
  copies: number;
  landscape: boolean;
  margins: readonly [number, number, number, number];
  grayscale: boolean;
  title: string;
}

/** The commands, each rejecting when the host refuses or answers in another shape. */
export interface PrintCommands {
  listPrinters(): Promise<Printer[]>;
  readQueue(printer: string): Promise<SpoolJob[]>;
  /** Answers the ids the spooler refused. */
  cancelJobs(printer: string, ids: readonly number[]): Promise<number[]>;
  /** Answers the ids the spooler refused. */
  restartJobs(printer: string, ids: readonly number[]): Promise<number[]>;
  printPage(job: PrintJobWire, dialog: boolean): Promise<void>;
  /** Answers the saved file's path, or null when the save dialog was cancelled. */
  printPdf(job: PrintJobWire, fileName: string): Promise<string | null>;
}

type Invoke = typeof invoke;

const idsShape = z.array(z.number());

/** The commands over a bridge call; the host's own by default. */
export function printCommands(call: Invoke = invoke): PrintCommands {
  return {
    listPrinters: () => call('print_printers', {}, z.array(printerShape)),
    readQueue: (printer) => call('print_jobs', { printer }, z.array(spoolJobShape)),
    cancelJobs: (printer, ids) => call('print_cancel', { printer, ids }, idsShape),
    restartJobs: (printer, ids) => call('print_restart', { printer, ids }, idsShape),
    printPage: async (job, dialog) => {
      const print = () => call('print_page', { job, dialog });
      await (dialog ? withNativeDialog(print) : print());
    },
    printPdf: (job, fileName) => withNativeDialog(() => call('print_pdf', { job, fileName }, z.nullable(z.string()))),
  };
}
