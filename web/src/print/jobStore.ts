/**
 * The job store of one open print panel, made fresh for each panel: its jobs,
 * the chosen printer and the latest printer list. The panel adds jobs, the
 * sender hands them over, the queue watcher follows them; each writes through
 * the pure steps of jobs.ts, and the queue and the panel read and subscribe.
 */
import { type StoreApi, createStore } from 'zustand/vanilla';
import type { Printer } from '../native/printing';
import { type Jobs, type SentPrintJob, backsSent, patched, put, resent, without } from './jobs';

export interface PrintJobsState {
  jobs: Jobs;
  /** The panel's chosen printer and its latest printer list (null until the first answer). */
  chosenPrinter: string | null;
  printers: readonly Printer[] | null;
  /** Applies one step to the jobs; a step that changes nothing tells no one. */
  update: (step: (jobs: Jobs) => Jobs) => void;
  /** Adds a job or replaces the one with its id. */
  put: (job: SentPrintJob) => void;
  /** Changes the jobs with these ids; gone ones stay gone. */
  patch: (ids: Iterable<number>, change: (job: SentPrintJob) => Partial<SentPrintJob>) => void;
  remove: (ids: Iterable<number>) => void;
  /** The teacher flipped the stack: the backs job goes out next, ahead of other waiting jobs. */
  sendBacks: (id: number) => void;
  /** A failed job goes back in line. */
  resend: (id: number) => void;
  setPrinters: (chosen: string | null, printers: readonly Printer[] | null) => void;
}

export type PrintJobStore = StoreApi<PrintJobsState>;

export function createPrintJobStore(): PrintJobStore {
  return createStore<PrintJobsState>()((set, get) => {
    const update = (step: (jobs: Jobs) => Jobs) => {
      const jobs = step(get().jobs);
      if (jobs !== get().jobs) set({ jobs });
    };
    return {
      jobs: [],
      chosenPrinter: null,
      printers: null,
      update,
      put: (job) => update((jobs) => put(jobs, job)),
      patch: (ids, change) => update((jobs) => patched(jobs, ids, change)),
      remove: (ids) => update((jobs) => without(jobs, ids)),
      sendBacks: (id) => update((jobs) => backsSent(jobs, id)),
      resend: (id) => update((jobs) => resent(jobs, id)),
      setPrinters: (chosenPrinter, printers) => set({ chosenPrinter, printers }),
    };
  });
}
