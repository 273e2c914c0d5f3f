/**
 * The host's printer and printing commands: the printer list, a printer's
 * queue with cancel and restart, and printing or saving the page. Answers are
 * checked here, so a host answering in an unexpected shape fails as a rejected
 * call rather than inside a screen.
 */
import { z } from 'zod/mini';
import { invoke } from './bridge';

const printerShape = z.object({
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
  printer: string | null;
  copies: number;
  landscape: boolean;
  margins: readonly [number, number, number, number];
  grayscale: boolean;
  title: string;
}

const idsShape = z.array(z.number());

export const listPrinters = () => invoke('print_printers', {}, z.array(printerShape));

export const readQueue = (printer: string) => invoke('print_jobs', { printer }, z.array(spoolJobShape));

/** Answers the ids the spooler refused. */
export const cancelJobs = (printer: string, ids: readonly number[]) => invoke('print_cancel', { printer, ids }, idsShape);

/** Answers the ids the spooler refused. */
export const restartJobs = (printer: string, ids: readonly number[]) => invoke('print_restart', { printer, ids }, idsShape);

export async function printPage(job: PrintJobWire, dialog: boolean): Promise<void> {
  await invoke('print_page', { job, dialog });
}

/** Answers the saved file's path, or null when the save dialog was cancelled. */
export const printPdf = (job: PrintJobWire, fileName: string) =>
  invoke('print_pdf', { job, fileName }, z.nullable(z.string()));
