/**
 * Computing page fingerprints from page sources: at most 2 at a time over the
 * whole client, each in a module worker of its own, or on the script thread
 * where workers or OffscreenCanvas are missing. A URL source is fetched
 * first; an image that cannot be decoded gives null.
 */
import type { PageMeasure } from './fingerprint';
import { documentCanvas, fingerprintImage } from './fingerprintImage';

export const maxComputations = 2;

export type PageSource = Blob | string;

export interface WorkerRequest {
  id: number;
  file: Blob;
}

export type WorkerReply = { id: number; measure: PageMeasure | null } | { id: number; unavailable: true };

/** Where fingerprints are computed; the worker road can give up once and for all. */
export type Road = 'worker' | 'script';

let road: Road = typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined' ? 'worker' : 'script';
let running = 0;
const waiting: (() => void)[] = [];
const idleWorkers: Worker[] = [];
const allWorkers = new Set<Worker>();
let nextId = 0;

export function fingerprintRoad(): Road {
  return road;
}

/**
 * The fingerprint and ink of one page. Rejects with "Couldn't load page (<status>)"
 * when a URL source cannot be fetched, and with the signal's reason when the
 * signal aborts before the computation starts.
 */
export async function computeFingerprint(source: PageSource, signal?: AbortSignal): Promise<PageMeasure | null> {
  await takeSlot(signal);
  try {
    const file = typeof source === 'string' ? await fetchPage(source, signal) : source;
    if (road === 'worker') {
      const reply = await inWorker(file);
      if (reply !== 'unavailable') return reply;
      giveUpWorkers();
    }
    return await onScriptThread(file);
  } finally {
    releaseSlot();
  }
}

async function fetchPage(url: string, signal?: AbortSignal): Promise<Blob> {
  const response = await fetch(url, { signal });
  if (!response.ok) throw new Error(`Couldn't load page (${response.status})`);
  return response.blob();
}

function takeSlot(signal?: AbortSignal): Promise<void> {
  signal?.throwIfAborted();
  if (running < maxComputations) {
    running += 1;
    return Promise.resolve();
  }
  return new Promise((resolve, reject) => {
    const go = () => {
      signal?.removeEventListener('abort', drop);
      running += 1;
      resolve();
    };
    const drop = () => {
      const at = waiting.indexOf(go);
      if (at >= 0) waiting.splice(at, 1);
      reject(signal?.reason);
    };
    waiting.push(go);
    signal?.addEventListener('abort', drop, { once: true });
  });
}

function releaseSlot() {
  running -= 1;
  waiting.shift()?.();
}

function inWorker(file: Blob): Promise<PageMeasure | null | 'unavailable'> {
  let worker = idleWorkers.pop();
  if (!worker) {
    try {
      worker = new Worker(new URL('./fingerprint.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      return Promise.resolve('unavailable');
    }
    allWorkers.add(worker);
  }
  const id = nextId++;
  const used = worker;
  return new Promise((resolve) => {
    const settle = (answer: PageMeasure | null | 'unavailable', reusable: boolean) => {
      used.removeEventListener('message', onMessage);
      used.removeEventListener('error', onError);
      if (reusable) idleWorkers.push(used);
      else {
        used.terminate();
        allWorkers.delete(used);
      }
      resolve(answer);
    };
    const onMessage = ({ data }: MessageEvent<WorkerReply>) => {
      if (data.id !== id) return;
      if ('unavailable' in data) settle('unavailable', false);
      else settle(data.measure, true);
    };
    // A module worker that fails to load (no module workers here) fires error, not message.
    const onError = (event: Event) => {
      event.preventDefault();
      settle('unavailable', false);
    };
    used.addEventListener('message', onMessage);
    used.addEventListener('error', onError);
    used.postMessage({ id, file } satisfies WorkerRequest);
  });
}

function giveUpWorkers() {
  road = 'script';
  for (const worker of allWorkers) worker.terminate();
  allWorkers.clear();
  idleWorkers.length = 0;
}

async function onScriptThread(file: Blob): Promise<PageMeasure | null> {
  try {
    return await fingerprintImage(file, documentCanvas);
  } catch {
    return null;
  }
}
