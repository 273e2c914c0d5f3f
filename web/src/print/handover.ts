/**
 * Handing one job to the printer, the print dialog or a PDF file, and for a
 * print to a named printer, finding the job it became in that printer's
 * queue. The page title carries the job's document name meanwhile (the
 * spooler names the job after it) and is restored whatever happens. Native
 * failures are never shown in their own words.
 */
import type { SentPrintJob } from './jobs';
import type { PrintCommands, SpoolJob } from '../native/printing';
import { findNewJob } from './finding';

export const printFailed = "Couldn't print. Check the printer is on and connected, then try again.";

export interface HandoverDeps {
  /** Printing goes through the host's commands (inside the desktop shell). */
  inShell: boolean;
  /** Printers' queues can be read (inside the desktop shell on Windows). */
  watchesQueues: boolean;
  commands: Pick<PrintCommands, 'listPrinters' | 'readQueue' | 'printPage' | 'printPdf'>;
  sleep: (ms: number) => Promise<void>;
  /** The browser view's own print dialog; returns when it has closed. */
  openDialog: () => void;
  /** Puts the job's pages into the print root and resolves once they are ready. */
  place: (job: SentPrintJob) => Promise<void>;
  /** Empties the print root. */
  unplace: () => void;
}

export type Outcome =
  | { kind: 'done'; note: string }
  /** In the printer's queue as `job`, or (null) waiting on this computer for the printer to come back. */
  | { kind: 'spooled'; note: string; job: SpoolJob | null }
  | { kind: 'removed' }
  | { kind: 'failed'; note: string };

const fileOf = (path: string): string => path.split(/[\\/]/).pop() ?? path;

async function toPrinter(job: SentPrintJob, previousTitle: string, deps: HandoverDeps): Promise<Outcome> {
  const { commands } = deps;
  const printer = job.printer;
  const note = printer ?? '';
  const watching = printer !== null && deps.watchesQueues;
  const before = watching ? await commands.readQueue(printer).catch(() => null) : null;
  await commands.printPage(job.settings, false);
  if (!watching) return { kind: 'done', note };
  if (before) {
    const found = await findNewJob({
      read: () => commands.readQueue(printer),
      sleep: deps.sleep,
      before: new Set(before.map((j) => j.id)),
      names: [job.document, previousTitle],
    });
    if (found) return { kind: 'spooled', note, job: found };
  }
  const printers = await commands.listPrinters().catch(() => null);
  const offline = printers?.find((p) => p.name === printer)?.offline ?? false;
  return offline ? { kind: 'spooled', note, job: null } : { kind: 'done', note };
}

async function send(job: SentPrintJob, previousTitle: string, deps: HandoverDeps): Promise<Outcome> {
  if (job.target === 'dialog') {
    deps.openDialog();
    return { kind: 'removed' };
  }
  if (job.target === 'pdf') {
    const path = await deps.commands.printPdf(job.settings, job.fileName);
    return path === null ? { kind: 'removed' } : { kind: 'done', note: `Saved ${fileOf(path)}` };
  }
  if (!deps.inShell) {
    deps.openDialog();
    return { kind: 'done', note: 'Through the print dialog' };
  }
  return toPrinter(job, previousTitle, deps);
}

export async function handOver(job: SentPrintJob, deps: HandoverDeps): Promise<Outcome> {
  const previousTitle = document.title;
  document.title = job.document;
  try {
    await deps.place(job);
    return await send(job, previousTitle, deps);
  } catch {
    return { kind: 'failed', note: printFailed };
  } finally {
    document.title = previousTitle;
    deps.unplace();
  }
}
