/**
 * The print queue composed into the print panel: it follows the jobs the
 * panel sends, in the host's printer queues, for as long as the panel is open.
 */
import { useEffect, useState } from 'react';
import { platform, printCommands } from '../native';
import { PrintQueueSection } from '../printqueue/PrintQueue';
import { PrintQueue } from '../printqueue/queue';

export function PanelPrintQueue() {
  const [queue, setQueue] = useState<PrintQueue | null>(null);
  useEffect(() => {
    const created = new PrintQueue({
      commands: printCommands(),
      watchesQueues: platform.inShell && platform.windows,
      now: () => performance.now(),
      every: (ms, tick) => {
        const timer = setInterval(tick, ms);
        return () => clearInterval(timer);
      },
    });
    setQueue(created);
    return () => created.close();
  }, []);
  return queue && <PrintQueueSection queue={queue} />;
}
