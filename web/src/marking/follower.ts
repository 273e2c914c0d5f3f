/**
 * Follows one marking run: both streams of the run at the job service, their
 * parts taken into the view at most every 16 ms, and a re-read of the paper's
 * state when the streams fall silent for 45 s or fail.
 */
import { type LiveSnapshot, readSnapshot } from '../domain/live';
import { readStream } from './sse';

export const streamTimeoutMs = 300_000;
export const frameMs = 16;
export const silenceMs = 45_000;

export interface LiveState {
  snapshot: LiveSnapshot | null;
  reasoning: string;
  failed: boolean;
}

export interface FollowOptions {
  baseUrl: string;
  runId: string;
  token: string;
  onState: (state: LiveState) => void;
  /** Asks for the paper's realtime handle and submissions lists again. */
  refresh: () => void;
  fetch?: typeof fetch;
}

export function streamUrl(baseUrl: string, runId: string, stream: 'gradewise-marking' | 'gradewise-reasoning'): string {
  return `${baseUrl.replace(/\/+$/, '')}/realtime/v1/streams/${encodeURIComponent(runId)}/${stream}`;
}

/** Starts following; the answer stops it. */
export function followRun(options: FollowOptions): () => void {
  const abort = new AbortController();
  const state: LiveState = { snapshot: null, reasoning: '', failed: false };
  let frame: ReturnType<typeof setTimeout> | null = null;
  let silence: ReturnType<typeof setTimeout> | null = null;

  const publish = () => {
    frame = null;
    if (!abort.signal.aborted) options.onState({ ...state });
  };
  const schedule = () => {
    frame ??= setTimeout(publish, frameMs);
  };
  const restartSilence = () => {
    if (silence) clearTimeout(silence);
    silence = setTimeout(() => {
      options.refresh();
      restartSilence();
    }, silenceMs);
  };
  const arrived = () => {
    restartSilence();
    schedule();
  };
  const failed = (error: unknown) => {
    if (abort.signal.aborted) return;
    console.error('[gradewise] live marking stream error', error);
    state.failed = true;
    schedule();
    options.refresh();
  };

  restartSilence();
  readStream({
    url: streamUrl(options.baseUrl, options.runId, 'gradewise-marking'),
    token: options.token,
    timeoutMs: streamTimeoutMs,
    signal: abort.signal,
    fetch: options.fetch,
    onPart: (part) => {
      const snapshot = readSnapshot(part);
      if (snapshot) state.snapshot = snapshot;
      arrived();
    },
  }).catch(failed);
  readStream({
    url: streamUrl(options.baseUrl, options.runId, 'gradewise-reasoning'),
    token: options.token,
    timeoutMs: streamTimeoutMs,
    signal: abort.signal,
    fetch: options.fetch,
    onPart: (part) => {
      if (typeof part === 'string') state.reasoning += part;
      arrived();
    },
  }).catch(failed);

  return () => {
    abort.abort();
    if (frame) clearTimeout(frame);
    if (silence) clearTimeout(silence);
  };
}
