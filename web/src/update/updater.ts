/**
 * Installer updates as the web client drives them: a check at start and every
 * 30 minutes, one at a time; an update found is fetched at once (on Windows
 * only downloaded, elsewhere downloaded and installed in one step), and then
 * waits for the teacher's "Restart to update". Plain state with subscribers,
 * so the header only renders it.
 */
import type { UpdateHandle } from '../native';

export const checkIntervalMs = 1_800_000;

export const noUpdateReady = 'No update is ready.';
export const restartFailed = "Couldn't restart to finish the update. Close and reopen the app instead.";

export interface UpdateState {
  /** The version of a downloaded update waiting for a restart. */
  readyVersion: string | null;
  restarting: boolean;
}

export interface UpdaterDeps {
  check(): Promise<UpdateHandle | null>;
  download(handle: UpdateHandle): Promise<void>;
  install(handle: UpdateHandle): Promise<void>;
  downloadAndInstall(handle: UpdateHandle): Promise<void>;
  restart(): Promise<void>;
  inShell: boolean;
  userAgent: string;
  maxTouchPoints: number;
  setInterval(run: () => void, ms: number): unknown;
}

export interface Updater {
  /** Begins the schedule; later calls do nothing. */
  start(): void;
  /** null once the restart is under way, else the message to show. */
  restartToUpdate(): Promise<string | null>;
  getState(): UpdateState;
  subscribe(listener: () => void): () => void;
}

/** Phones and tablets never update from here. */
export function isHandheld(userAgent: string, maxTouchPoints: number): boolean {
  return /iPhone|iPad|iPod|Android/.test(userAgent) || (/Macintosh/.test(userAgent) && maxTouchPoints > 1);
}

export function createUpdater(deps: UpdaterDeps): Updater {
  const enabled = deps.inShell && !isHandheld(deps.userAgent, deps.maxTouchPoints);
  const windows = /win/i.test(deps.userAgent);
  let state: UpdateState = { readyVersion: null, restarting: false };
  let ready: UpdateHandle | null = null;
  let inFlight = false;
  let started = false;
  const listeners = new Set<() => void>();

  function set(change: Partial<UpdateState>) {
    state = { ...state, ...change };
    for (const listener of listeners) listener();
  }

  async function checkOnce() {
    if (inFlight || ready) return;
    inFlight = true;
    try {
      const handle = await deps.check();
      if (!handle) return;
      await (windows ? deps.download(handle) : deps.downloadAndInstall(handle));
      ready = handle;
      set({ readyVersion: handle.version });
    } catch {
      // The handle is dropped with this call; the next tick checks again.
    } finally {
      inFlight = false;
    }
  }

  return {
    start() {
      if (!enabled || started) return;
      started = true;
      void checkOnce();
      deps.setInterval(() => void checkOnce(), checkIntervalMs);
    },
    async restartToUpdate() {
      if (!ready) return noUpdateReady;
      set({ restarting: true });
      try {
        await (windows ? deps.install(ready) : deps.restart());
        return null;
      } catch {
        set({ restarting: false });
        return restartFailed;
      }
    },
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
