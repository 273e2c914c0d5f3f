/**
 * One scan, from the press of Scan to its last page: the host's scanner
 * through `scanner_scan`, or the sample feeder simulated here. The scanner
 * store carries the visible state (status line, page count, demo feed
 * progress); pages go to the caller's receiver strictly in scan order.
 * At most one scan runs in the whole client: a second start does nothing.
 */
import { messageWithFallback } from '../api/errors';
import type { ScanEvent } from '../native/scanner';
import type { FeedStep } from './feeder';
import { demoFeedStarting, demoStackMissing, sampleFeedStarting } from './feeder';
import { type BookletPixels, type PageItem, type Receiver, bookletSplitter, orderedReceiver } from './pageItems';
import { type Device, type ScanSettings, type ScannerStore, sampleFeederId, scanSettingsFor } from './scanner';
import { scanDoneStatus, scanFailedEarly, scanFailedStatus, scanPageName } from './scanText';

export interface ScanDeps {
  store: ScannerStore;
  scan: (device: Device, settings: ScanSettings, onEvent: (event: ScanEvent) => void) => Promise<number>;
  pixels: BookletPixels;
  clock: { now(): number; sleep(ms: number): Promise<void> };
  notices: { error(message: string): void; info(message: string): void };
}

export interface ScanRequest {
  device: Device;
  /** The assessment whose scan session is fed; null for one pupil's paper. */
  target: string | null;
  receiver: Receiver;
  /** What the sample feeder plays here, worked out only when it is the chosen device. */
  feed: () => { demo: boolean; steps: FeedStep[] };
  /** Runs after the last page has been received, however the scan ended. */
  onEnd?: () => void;
}

/** Starts a scan unless one runs; settles when it has ended and its pages are received. */
export async function runScan(deps: ScanDeps, request: ScanRequest): Promise<void> {
  const ran = request.device.id === sampleFeederId ? await runFeeder(deps, request) : await runDevice(deps, request);
  if (ran) request.onEnd?.();
}

async function runDevice(deps: ScanDeps, request: ScanRequest): Promise<boolean> {
  const { store } = deps;
  if (!store.getState().beginScan(request.target)) return false;
  const booklet = store.getState().settings.booklet === true;
  const received = orderedReceiver(request.receiver);
  const splitter = booklet ? bookletSplitter(deps.pixels, received.take) : null;
  let lastStatus: string | null = null;
  const onEvent = (event: ScanEvent) => {
    if (event.kind === 'status') {
      lastStatus = event.message;
      store.getState().setStatus(event.message);
      return;
    }
    const n = store.getState().countPage();
    const file = new File([event.page], scanPageName(deps.clock.now(), n), { type: 'image/jpeg' });
    if (splitter) void splitter.push({ file });
    else void received.push([{ file }]);
  };
  let end: { status: string; failed: boolean };
  try {
    const scanned = await deps.scan(request.device, scanSettingsFor(store.getState().settings), onEvent);
    end = { status: scanDoneStatus(scanned, booklet), failed: false };
  } catch (error) {
    // The host's answer is for logs, but a failure it has also sent as the
    // last status line is its sentence for the teacher.
    const said = error instanceof Error && error.message === lastStatus ? lastStatus : null;
    end = { status: scanFailedStatus(store.getState().pages, said), failed: true };
  }
  await splitter?.flush();
  await received.done();
  if (end.failed) deps.notices.error(end.status);
  store.getState().endScan(end);
  return true;
}

/**
 * The sample feeder: URL pages handed over one by one with pauses, so the
 * stack fills like a real scan. In a demo school the overlay follows each
 * sheet; elsewhere the status line names each page after it is taken.
 */
async function runFeeder(deps: ScanDeps, request: ScanRequest): Promise<boolean> {
  const { store } = deps;
  if (store.getState().scanning) return false;
  const { demo, steps } = request.feed();
  if (demo && steps.length === 0) {
    deps.notices.info(demoStackMissing);
    return false;
  }
  if (!store.getState().beginScan(request.target)) return false;
  store.getState().setStatus(demo ? demoFeedStarting : sampleFeedStarting);
  try {
    for (const step of steps) {
      if (step.sheet) {
        store.getState().setStatus(step.status);
        store.getState().setFeed({ ...step.sheet, url: step.url });
      }
      const item: PageItem = { url: step.url };
      await request.receiver([item]);
      store.getState().countPage();
      if (!step.sheet) store.getState().setStatus(step.status);
      await deps.clock.sleep(step.pauseMs);
    }
    store.getState().endScan({ status: scanDoneStatus(store.getState().pages, false), failed: false });
  } catch (error) {
    const status = messageWithFallback(error, scanFailedEarly);
    deps.notices.error(status);
    store.getState().endScan({ status, failed: true });
  }
  return true;
}
