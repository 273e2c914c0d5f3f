/**
 * The scan folder watch: new files are taken from the folder a copier scans
 * into, expanded, split when booklet is on and handed to the receiver. A
 * check starts at once and then 3000 ms after the previous one finished, so
 * checks never overlap however slow the folder is. One notice slot carries
 * what happened; a failure is said once until a check succeeds again. With
 * booklet on, a front waits for its back across checks; when the watch stops
 * a front still waiting is handed over on its own.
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
  let checking = false;
  let failing = false;
  let handle: unknown = null;

  let delivered = 0;
  const received = orderedReceiver(async (batch) => {
    await deps.receiver(batch);
    delivered += batch.length;
  });
  // One splitter for the whole watch: a copier's sides alternate front, back
  // in arrival order, and a sheet's back may land in the folder only after
  // the check that took its front.
  let splitter: ReturnType<typeof bookletSplitter> | null = null;

  /** Hands over a front still waiting for its back, so no page stays behind. */
  async function releaseHeld() {
    const held = splitter;
    splitter = null;
    await held?.flush();
  }

  async function deliver(items: PageItem[]): Promise<number> {
    const before = delivered;
    if (deps.booklet()) {
      splitter ??= bookletSplitter(deps.pixels, received.take);
      let last: Promise<void> = Promise.resolve();
      for (const item of items) last = splitter.push(item);
      await last;
    } else {
      await releaseHeld();
      if (items.length > 0) await received.push(items);
    }
    return delivered - before;
  }

  async function check() {
    handle = null;
    checking = true;
    let outcome: { pages: number } | 'failed';
    try {
      const files = await deps.take(folder);
      outcome = { pages: files.length === 0 ? 0 : await deliver(await deps.expand(files)) };
    } catch {
      outcome = 'failed';
    }
    checking = false;
    if (stopped) {
      await releaseHeld();
      return;
    }
    const next = folderCheckNotice(failing, outcome);
    failing = next.failing;
    if (next.notice) deps.notice(next.notice);
    handle = timers.set(() => void check(), folderCheckPauseMs);
  }

  void check();
  return () => {
    stopped = true;
    if (handle !== null) timers.clear(handle);
    if (!checking) void releaseHeld();
  };
}
