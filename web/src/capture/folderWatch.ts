/**
 * The scan folder watch: new files are taken from the folder a copier scans
 * into, expanded, split when booklet is on and handed to the receiver. A
 * check starts at once and then 3000 ms after the previous one finished, so
 * checks never overlap however slow the folder is. One notice slot carries
 * what happened; a failure is said once until a check succeeds again.
 */
import { type BookletPixels, type PageItem, type Receiver, bookletSplitter, orderedReceiver } from './pageItems';
import { folderCheckNotice } from './scanText';

/** Pause between the end of one check and the start of the next. */
export const folderCheckPauseMs = 3000;

export interface FolderWatchDeps {
  take: (folder: string) => Promise<File[]>;
  /** Turns the files taken into pages (PDFs into their pages); a file it cannot read is left out. */
  expand: (files: File[]) => Promise<PageItem[]>;
  booklet: () => boolean;
  pixels: BookletPixels;
  receiver: Receiver;
  notice: (message: string) => void;
  timers?: { set: (fn: () => void, ms: number) => unknown; clear: (handle: unknown) => void };
}

const browserTimers = {
  set: (fn: () => void, ms: number): unknown => setTimeout(fn, ms),
  clear: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Starts watching `folder`; answers the function that stops it. */
export function watchFolder(deps: FolderWatchDeps, folder: string): () => void {
  const timers = deps.timers ?? browserTimers;
  let stopped = false;
  let failing = false;
  let handle: unknown = null;

  async function deliver(items: PageItem[]): Promise<number> {
    let pages = 0;
    const counted = orderedReceiver(async (batch) => {
      await deps.receiver(batch);
      pages += batch.length;
    });
    if (deps.booklet()) {
      const splitter = bookletSplitter(deps.pixels, counted.take);
      for (const item of items) void splitter.push(item);
      await splitter.flush();
    } else if (items.length > 0) {
      await counted.push(items);
    }
    return pages;
  }

  async function check() {
    handle = null;
    let outcome: { pages: number } | 'failed';
    try {
      const files = await deps.take(folder);
      outcome = { pages: files.length === 0 ? 0 : await deliver(await deps.expand(files)) };
    } catch {
      outcome = 'failed';
    }
    if (stopped) return;
    const next = folderCheckNotice(failing, outcome);
    failing = next.failing;
    if (next.notice) deps.notice(next.notice);
    handle = timers.set(() => void check(), folderCheckPauseMs);
  }

  void check();
  return () => {
    stopped = true;
    if (handle !== null) timers.clear(handle);
  };
}
