/**
 * The print queue composed into the signed-in area: it takes the jobs the
 * print buttons send, and shows its rows at the window's lower right while
 * there are any.
 */
import { useEffect, useState } from 'react';
import { onPrintJobsSent, usePrintHandOver } from '../domain/printJobs';
import { platform } from '../native';
import { cancelJobs, listPrinters, printPage, printPdf, readQueue, restartJobs } from '../native/printing';
import { PrintQueueSection } from '../printqueue/PrintQueue';
import { PrintQueue, type QueueServices } from '../printqueue/queue';

const printerListEveryMs = 5000;

function hostServices(): QueueServices {
  return {
    commands: { listPrinters, readQueue, cancelJobs, restartJobs, printPage, printPdf },
    inShell: platform.inShell,
    watchesQueues: platform.inShell && platform.windows,
    now: () => performance.now(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    every: (ms, tick) => {
      const timer = setInterval(tick, ms);
      return () => clearInterval(timer);
    },
    printDialog: () => window.print(),
    title: { get: () => document.title, set: (title) => (document.title = title) },
    onHandingOver: (handingOver) => usePrintHandOver.setState({ handingOver }),
  };
}

export function PrintQueueDock() {
  const [queue, setQueue] = useState<PrintQueue | null>(null);
  useEffect(() => {
    const created = new PrintQueue(hostServices());
    setQueue(created);
    // The printer of the last print stands for the chosen printer: its queue
    // is the one whose other jobs are shown.
    let chosen: string | null = null;
    let printers: Awaited<ReturnType<typeof listPrinters>> | null = null;
    let timer: ReturnType<typeof setInterval> | null = null;
    const readPrinters = () =>
      listPrinters().then(
        (list) => {
          printers = list;
          created.setPrinters(chosen, printers);
        },
        () => {},
      );
    const stop = onPrintJobsSent((jobs) => {
      chosen = jobs.find((j) => j.target === 'print')?.printer ?? chosen;
      created.setPrinters(chosen, printers);
      created.add(jobs);
      if (platform.inShell && platform.windows && !timer) {
        void readPrinters();
        timer = setInterval(() => void readPrinters(), printerListEveryMs);
      }
    });
    return () => {
      stop();
      if (timer) clearInterval(timer);
      created.close();
    };
  }, []);
  if (!queue) return null;
  return (
    <div style={{ position: 'fixed', right: 16, bottom: 16, width: 380, maxHeight: '50vh', overflow: 'auto', zIndex: 190 }}>
      <PrintQueueSection queue={queue} />
    </div>
  );
}
