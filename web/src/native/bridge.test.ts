import { afterEach, describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import {
  NativeCommandError,
  NotInShellError,
  attachBridge,
  createChannel,
  hostFetch,
  hostWindow,
  insideShell,
  invoke,
} from './bridge';
import { detectPlatform } from './platform';

function fakeBridge(answers: Record<string, (args?: Record<string, unknown>) => Promise<unknown>>) {
  let next = 1;
  return {
    platform: 'linux',
    app: { name: 'Gradewise', version: '0.0.41' },
    invoke: (command: string, args?: Record<string, unknown>) =>
      answers[command] ? answers[command]!(args) : Promise.reject('Unknown command.'),
    Channel: class {
      readonly id = next++;
      onmessage: (m: unknown) => void = () => {};
    },
    window: { isMaximized: () => Promise.resolve('yes'), minimize: vi.fn(() => Promise.resolve()) },
  };
}

afterEach(() => attachBridge(undefined));

describe('bridge client', () => {
  it('works without a bridge and refuses native calls', async () => {
    expect(insideShell()).toBe(false);
    await expect(invoke('greet')).rejects.toBeInstanceOf(NotInShellError);
  });

  it('ignores an injected object of the wrong shape', () => {
    attachBridge({ platform: 'linux', invoke: 'not a function' });
    expect(insideShell()).toBe(false);
  });

  it('turns a string rejection into a NativeCommandError naming the command', async () => {
    attachBridge(fakeBridge({ print_jobs: () => Promise.reject('The printer is gone.') }));
    const error = await invoke('print_jobs').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeCommandError);
    expect(error).toMatchObject({ command: 'print_jobs', message: 'The printer is gone.' });
  });

  it('checks answers against the given schema', async () => {
    attachBridge(fakeBridge({ greet: () => Promise.resolve({ text: 'hi' }), bad: () => Promise.resolve({ text: 3 }) }));
    const schema = z.object({ text: z.string() });
    await expect(invoke('greet', {}, schema)).resolves.toEqual({ text: 'hi' });
    await expect(invoke('bad', {}, schema)).rejects.toBeInstanceOf(NativeCommandError);
    await expect(hostWindow.isMaximized()).rejects.toThrow();
  });

  it('delivers only channel messages of the expected shape', () => {
    attachBridge(fakeBridge({}));
    const seen: number[] = [];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const channel = createChannel((m: { n: number }) => seen.push(m.n), z.object({ n: z.number() }));
    channel.onmessage({ n: 1 });
    (channel.onmessage as (m: unknown) => void)({ n: 'x' });
    channel.onmessage({ n: 2 });
    expect(seen).toEqual([1, 2]);
    expect(warn).toHaveBeenCalledOnce();
  });
});

describe('host fetch', () => {
  it('hands the request to the host and refuses outside the shell', async () => {
    await expect(hostFetch('https://api.jobs.invalid/x')).rejects.toBeInstanceOf(NotInShellError);
    const fetch = vi.fn(() => Promise.resolve(new Response('ok')));
    attachBridge({ ...fakeBridge({}), http: { fetch } });
    const init = { method: 'POST', body: 'b' };
    await expect((await hostFetch('https://api.jobs.invalid/x', init)).text()).resolves.toBe('ok');
    expect(fetch).toHaveBeenCalledWith('https://api.jobs.invalid/x', init);
  });

  it('refuses when the host has no HTTP client', async () => {
    attachBridge(fakeBridge({}));
    await expect(hostFetch('https://api.jobs.invalid/x')).rejects.toBeInstanceOf(NotInShellError);
  });
});

describe('platform flags', () => {
  const base = { maxTouchPoints: 0, screenWidth: 1920, screenHeight: 1080, inShell: false, hostPlatform: null };
  it.each([
    [
      'Linux shell takes the Windows side',
      { userAgent: 'Mozilla/5.0 (X11; Linux x86_64)', inShell: true, hostPlatform: 'linux' as const },
      { windows: true, mobile: false, desktopMac: false },
    ],
    ['Linux browser', { userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, { windows: false, mobile: false }],
    ['Windows browser', { userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' }, { windows: true }],
    ['Mac desktop', { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' }, { desktopMac: true, mobile: false }],
    [
      'touch Mac (iPad)',
      { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', maxTouchPoints: 5 },
      { desktopMac: false, mobile: true },
    ],
    [
      'iPhone',
      { userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', screenWidth: 390, screenHeight: 844 },
      { mobile: true, desktopMac: false },
    ],
    [
      'Android phone',
      { userAgent: 'Mozilla/5.0 (Linux; Android 14)', screenWidth: 412, screenHeight: 915 },
      { mobile: true },
    ],
    [
      'Android tablet',
      { userAgent: 'Mozilla/5.0 (Linux; Android 14)', screenWidth: 800, screenHeight: 1280 },
      { mobile: false },
    ],
  ])('%s', (_name, env, expected) => {
    expect(detectPlatform({ ...base, ...env })).toMatchObject(expected);
  });
});
