/**
 * The hand-over between the print panel and the print queue: what one press of
 * a print button sends, and the page event that carries it. The two features
 * never import each other; both speak this module. The hand-over travels as a
 * DOM event on `window` so that whoever composes the page (the app, or a
 * driver script in the host's end-to-end runs) can send jobs the same way.
 */
import { create } from 'zustand';

export type PrintTarget = 'print' | 'dialog' | 'pdf';

/** What is printed, as far as the queue's labels need it. */
export type PrintContent =
  | { kind: 'insights' }
  | { kind: 'table' }
  | { kind: 'report'; students: number; name: string }
  | { kind: 'marks'; pages: number; students: number };

/** One side of a manual-duplex print. */
export interface DuplexSide {
  side: 'fronts' | 'backs';
  sheets: number;
  /** The pupil's name when one pupil is printed among several candidates, else null. */
  pupilName: string | null;
}

export interface SentPrintJob {
  target: PrintTarget;
  content: PrintContent;
  duplex: DuplexSide | null;
  /** The name the page title carries while the job prints; the spooler lists the job under it. */
  document: string;
  /** The suggested PDF file name. */
  fileName: string;
  printer: string | null;
  copies: number;
  /** Marks printed in black ink (sent as greyscale). */
  blackInk: boolean;
  title: string;
  landscape: boolean;
  /** Millimetres: top, right, bottom, left. */
  margins: readonly [number, number, number, number];
  /**
   * Places the job's pages for printing and resolves once they are ready
   * (images decoded, fonts loaded); the answer takes them away again.
   */
  place: () => Promise<() => void>;
  /** When the button was pressed (milliseconds since the epoch). */
  sentAt: number;
}

export const printSentEvent = 'gradewise:print-sent';

/** Sends the jobs of one press (one, or fronts then backs) to the queue. */
export function sendPrintJobs(jobs: readonly SentPrintJob[]): void {
  window.dispatchEvent(new CustomEvent<readonly SentPrintJob[]>(printSentEvent, { detail: jobs }));
}

/** Listens for sent jobs; the answer stops listening. */
export function onPrintJobsSent(listener: (jobs: readonly SentPrintJob[]) => void): () => void {
  const handler = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (Array.isArray(detail)) listener(detail as SentPrintJob[]);
  };
  window.addEventListener(printSentEvent, handler);
  return () => window.removeEventListener(printSentEvent, handler);
}

/** Whether a job is being handed to the printer: the panel refuses to close meanwhile. */
export const usePrintHandOver = create<{ handingOver: boolean }>(() => ({ handingOver: false }));
