import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateHandle } from '../native';
import { checkIntervalMs, createUpdater, noUpdateReady, restartFailed, type UpdaterDeps } from './updater';

const linuxShell = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const windowsShell = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function fakeDeps(change: Partial<UpdaterDeps> = {}) {
  const deps = {
    check: vi.fn<UpdaterDeps['check']>(() => Promise.resolve({ version: '0.0.42' })),
    download: vi.fn<UpdaterDeps['download']>(() => Promise.resolve()),
    install: vi.fn<UpdaterDeps['install']>(() => Promise.resolve()),
    downloadAndInstall: vi.fn<UpdaterDeps['downloadAndInstall']>(() => Promise.resolve()),
    restart: vi.fn<UpdaterDeps['restart']>(() => Promise.resolve()),
    inShell: true,
    userAgent: linuxShell,
    maxTouchPoints: 0,
    setInterval: (run: () => void, ms: number) => setInterval(run, ms),
    ...change,
  };
  return deps;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('update checks', () => {
  it('runs only inside the desktop shell and never on phones or tablets', async () => {
    const cases = [
      { name: 'desktop shell', inShell: true, userAgent: linuxShell, maxTouchPoints: 0, checks: 1 },
      { name: 'ordinary browser', inShell: false, userAgent: linuxShell, maxTouchPoints: 0, checks: 0 },
      { name: 'iPad', inShell: true, userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0)', maxTouchPoints: 5, checks: 0 },
      {
        name: 'Android',
        inShell: true,
        userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8)',
        maxTouchPoints: 5,
        checks: 0,
      },
      {
        name: 'touch Mac',
        inShell: true,
        userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)',
        maxTouchPoints: 5,
        checks: 0,
      },
      {
        name: 'Mac',
        inShell: true,
        userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)',
        maxTouchPoints: 0,
        checks: 1,
      },
    ];
    for (const c of cases) {
      const deps = fakeDeps({ inShell: c.inShell, userAgent: c.userAgent, maxTouchPoints: c.maxTouchPoints });
      createUpdater(deps).start();
      await vi.advanceTimersByTimeAsync(0);
      expect(deps.check, c.name).toHaveBeenCalledTimes(c.checks);
    }
  });

  it('checks at once and every 30 minutes until an update is ready, and never after', async () => {
    const check = vi
      .fn<UpdaterDeps['check']>()
      .mockResolvedValueOnce(null)
      .mockResolvedValueOnce(null)
      .mockResolvedValueOnce({ version: '0.0.42' })
      .mockResolvedValue({ version: '0.0.43' });
    const deps = fakeDeps({ check });
    const updater = createUpdater(deps);
    updater.start();
    updater.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(checkIntervalMs - 1);
    expect(deps.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.check).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(checkIntervalMs);
    expect(updater.getState()).toEqual({ readyVersion: '0.0.42', restarting: false });

    await vi.advanceTimersByTimeAsync(3 * checkIntervalMs);
    expect(deps.check).toHaveBeenCalledTimes(3);
    expect(updater.getState().readyVersion).toBe('0.0.42');
  });

  it('never runs two checks at once', async () => {
    const slow = deferred<UpdateHandle | null>();
    const deps = fakeDeps({ check: vi.fn(() => slow.promise) });
    createUpdater(deps).start();
    await vi.advanceTimersByTimeAsync(2 * checkIntervalMs);
    expect(deps.check).toHaveBeenCalledTimes(1);
    slow.resolve(null);
    await vi.advanceTimersByTimeAsync(checkIntervalMs);
    expect(deps.check).toHaveBeenCalledTimes(2);
  });

  it('downloads only on Windows and downloads and installs elsewhere', async () => {
    for (const [userAgent, step] of [
      [windowsShell, 'download'],
      [linuxShell, 'downloadAndInstall'],
    ] as const) {
      const deps = fakeDeps({ userAgent });
      createUpdater(deps).start();
      await vi.advanceTimersByTimeAsync(0);
      expect(deps.download).toHaveBeenCalledTimes(step === 'download' ? 1 : 0);
      expect(deps.downloadAndInstall).toHaveBeenCalledTimes(step === 'downloadAndInstall' ? 1 : 0);
      expect(deps[step]).toHaveBeenCalledWith({ version: '0.0.42' });
    }
  });

  it('stays silent when a step fails and tries again at the next tick', async () => {
    const deps = fakeDeps({
      downloadAndInstall: vi.fn().mockRejectedValueOnce(new Error('bad signature')).mockResolvedValue(undefined),
    });
    const updater = createUpdater(deps);
    updater.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(updater.getState().readyVersion).toBeNull();
    await vi.advanceTimersByTimeAsync(checkIntervalMs);
    expect(updater.getState().readyVersion).toBe('0.0.42');
  });
});

describe('restart to update', () => {
  async function readyUpdater(change: Partial<UpdaterDeps> = {}) {
    const deps = fakeDeps(change);
    const updater = createUpdater(deps);
    updater.start();
    await vi.advanceTimersByTimeAsync(0);
    return { deps, updater };
  }

  it('says so when no update is ready', async () => {
    const { updater } = await readyUpdater({ check: () => Promise.resolve(null) });
    await expect(updater.restartToUpdate()).resolves.toBe(noUpdateReady);
    expect(updater.getState().restarting).toBe(false);
  });

  it('restarts the program elsewhere than Windows and installs on Windows', async () => {
    const linux = await readyUpdater();
    await expect(linux.updater.restartToUpdate()).resolves.toBeNull();
    expect(linux.deps.restart).toHaveBeenCalledTimes(1);
    expect(linux.deps.install).not.toHaveBeenCalled();
    expect(linux.updater.getState().restarting).toBe(true);

    const windows = await readyUpdater({ userAgent: windowsShell });
    await expect(windows.updater.restartToUpdate()).resolves.toBeNull();
    expect(windows.deps.install).toHaveBeenCalledWith({ version: '0.0.42' });
    expect(windows.deps.restart).not.toHaveBeenCalled();
  });

  it('gives the button back with a message when the restart fails', async () => {
    const { updater } = await readyUpdater({ restart: () => Promise.reject(new Error('spawn failed')) });
    const seen: boolean[] = [];
    updater.subscribe(() => seen.push(updater.getState().restarting));
    await expect(updater.restartToUpdate()).resolves.toBe(restartFailed);
    expect(seen).toEqual([true, false]);
    expect(updater.getState()).toEqual({ readyVersion: '0.0.42', restarting: false });
  });
});
