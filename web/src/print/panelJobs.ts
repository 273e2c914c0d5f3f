/**
 * The print jobs of one open panel, composed: a fresh job store, the sender
 * that hands its jobs over one at a time, and the queue watcher that follows
 * them in the printers' queues, all given the host's commands, the clock and
 * the timers here. The panel adds a press's jobs with their pages and renders
 * the rest from what this answers.
 */
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useStore } from 'zustand';
import { type Printer, printCommands } from '../native';
import type { PageSetup } from './documents';
import type { SentPrintJob } from './jobs';
import { type PrintJobStore, createPrintJobStore } from './jobStore';
import { type Placed, pagesReady } from './printRoot';
import { PrintQueue } from './queue/queue';
import { sendInTurn } from './sender';

export interface PanelJobsOptions {
  /** Printing goes through the host's commands, and the printers' queues are watched. */
  inShell: boolean;
  chosenPrinter: string | null;
  printers: readonly Printer[] | null;
  /** The store to keep the jobs in; a new one for the panel when not given. */
  store?: PrintJobStore;
}

export interface PanelJobs {
  /** Null until the panel has mounted. */
  queue: PrintQueue | null;
  /** The pages of the job being handed over, for the print root. */
  placed: Placed | null;
  /** A job is being handed over: the panel cannot close meanwhile. */
  sending: boolean;
  /** The id the next press's first job takes. */
  nextId: () => number;
  /** Adds a press's jobs, each with the pages it prints. */
  add: (jobs: readonly { job: SentPrintJob; setup: PageSetup; pages: ReactNode }[]) => void;
}

export function usePanelJobs({ inShell, chosenPrinter, printers, store: given }: PanelJobsOptions): PanelJobs {
  const [store] = useState(() => given ?? createPrintJobStore());
  const pagesOfJob = useRef(new Map<number, Placed>());
  const nextId = useRef(1);
  const [placed, setPlaced] = useState<Placed | null>(null);
  const [queue, setQueue] = useState<PrintQueue | null>(null);

  useEffect(
    () =>
      sendInTurn(store, {
        inShell,
        watchesQueues: inShell,
        commands: printCommands(),
        sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        now: () => performance.now(),
        openDialog: () => window.print(),
        place: async (j) => {
          const pages = pagesOfJob.current.get(j.id);
          if (pages) flushSync(() => setPlaced(pages));
          await pagesReady();
        },
        unplace: () => setPlaced(null),
      }),
    [inShell, store],
  );

  useEffect(() => {
    const created = new PrintQueue(store, {
      commands: printCommands(),
      watchesQueues: inShell,
      now: () => performance.now(),
      every: (ms, tick) => {
        const timer = setInterval(tick, ms);
        return () => clearInterval(timer);
      },
    });
    setQueue(created);
    return () => created.close();
  }, [inShell, store]);

  useEffect(() => store.getState().setPrinters(chosenPrinter, printers), [store, chosenPrinter, printers]);

  const sending = useStore(store, (s) => s.jobs.some((j) => j.status === 'printing'));
  return {
    queue,
    placed,
    sending,
    nextId: () => nextId.current,
    add: (jobs) => {
      for (const { job, setup, pages } of jobs) {
        pagesOfJob.current.set(job.id, { setup, pages });
        nextId.current = Math.max(nextId.current, job.id + 1);
        store.getState().put(job);
      }
    },
  };
}
