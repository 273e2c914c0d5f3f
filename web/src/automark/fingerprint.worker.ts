/**
 * Module worker that computes page fingerprints off the script thread. One
 * request at a time: { id, file } in, { id, measure } or { id, unavailable } out.
 */
import { CanvasUnavailable, fingerprintImage, offscreenCanvas } from './fingerprintImage';
import type { WorkerReply, WorkerRequest } from './fingerprintWorker';

interface Scope {
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
  postMessage(message: WorkerReply, transfer: Transferable[]): void;
}
const scope = self as unknown as Scope;

scope.onmessage = async ({ data: { id, file } }) => {
  if (typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap === 'undefined') {
    scope.postMessage({ id, unavailable: true }, []);
    return;
  }
  try {
    const measure = await fingerprintImage(file, offscreenCanvas);
    scope.postMessage({ id, measure }, measure ? [measure.fingerprint.buffer] : []);
  } catch (error) {
    // A canvas that cannot draw in a worker is a missing feature, not a bad page.
    if (error instanceof CanvasUnavailable) scope.postMessage({ id, unavailable: true }, []);
    else scope.postMessage({ id, measure: null }, []);
  }
};
