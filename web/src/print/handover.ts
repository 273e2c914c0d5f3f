/**
 * Handing one job to the printer, the print dialog or a PDF file. The
 * page title carries the job's document name meanwhile (the spooler names
 * the job after it) and is restored whatever happens. Native failures are
 * never shown in their own words.
 */
import { z } from 'zod/mini';
import type { SentPrintJob } from '../domain/printJobs';

export const printFailed = "Couldn't print. Check the printer is on and connected, then try again.";

export interface HandoverDeps {
  inShell: boolean;
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  /** The browser view's own print dialog; returns when it has closed. */
  openDialog: () => void;
  /** Puts the job's pages into the print root and resolves once they are ready. */
  place: (job: SentPrintJob) => Promise<void>;
  /** Empties the print root. */
  unplace: () => void;
}

export type Outcome = { kind: 'sent'; note: string } | { kind: 'removed' } | { kind: 'failed'; note: string };

const savedPath = z.nullable(z.string());

const fileOf = (path: string): string => path.split(/[\\/]/).pop() ?? path;

async function send(job: SentPrintJob, deps: HandoverDeps): Promise<Outcome> {
  const { settings } = job;
  const printJob = {
    printer: settings.printer,
    copies: settings.copies,
    landscape: settings.landscape,
    margins: [...settings.margins],
    grayscale: settings.grayscale,
    title: settings.title,
  };
  if (job.target === 'dialog') {
    deps.openDialog();
    return { kind: 'removed' };
  }
  if (job.target === 'pdf') {
    const path = savedPath.parse(await deps.invoke('print_pdf', { job: printJob, fileName: job.fileName }));
    return path === null ? { kind: 'removed' } : { kind: 'sent', note: `Saved ${fileOf(path)}` };
  }
  if (!deps.inShell) {
    deps.openDialog();
    return { kind: 'sent', note: 'Through the print dialog' };
  }
  await deps.invoke('print_page', { job: printJob, dialog: false });
  return { kind: 'sent', note: settings.printer ?? '' };
}

export async function handOver(job: SentPrintJob, deps: HandoverDeps): Promise<Outcome> {
  const previousTitle = document.title;
  document.title = job.document;
  try {
    await deps.place(job);
    return await send(job, deps);
  } catch {
    return { kind: 'failed', note: printFailed };
  } finally {
    document.title = previousTitle;
    deps.unplace();
  }
}
