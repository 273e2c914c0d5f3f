import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type LiveState, followRun, streamUrl } from './follower';
import { takeEvents } from './sse';

/** A fetch whose streams the test feeds by name. */
function streams() {
  const feeds = new Map<string, ReadableStreamDefaultController<Uint8Array>>();
  const failures = new Set<string>();
  const seen: { url: string; auth: string }[] = [];
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    const href = String(url);
    seen.push({ url: href, auth: new Headers(init?.headers).get('authorization') ?? '' });
    const name = href.split('/').at(-1)!;
    if (failures.has(name)) throw new TypeError('Failed to fetch');
    const body = new ReadableStream<Uint8Array>({ start: (c) => void feeds.set(name, c) });
    init?.signal?.addEventListener('abort', () => feeds.get(name)?.error(new DOMException('aborted', 'AbortError')));
    return new Response(body, { status: 200 });
  }) as unknown as typeof globalThis.fetch;
  const send = (name: string, text: string) => feeds.get(name)!.enqueue(new TextEncoder().encode(text));
  return { fetch, send, failures, seen };
}

describe('server-sent events', () => {
  it('keeps an unfinished event for the next read and ignores comments', () => {
    expect(takeEvents('id: 0\ndata: {"a":1}\n\n: keep-alive\n\nid: 1\ndata: "x')).toEqual({
      data: ['{"a":1}'],
      rest: 'id: 1\ndata: "x',
    });
  });
});

describe('following a run', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('reads both streams with the token and publishes at most once per frame', async () => {
    const s = streams();
    const states: LiveState[] = [];
    const stop = followRun({
      baseUrl: 'http://jobs/',
      runId: 'run_1',
      token: 'tok',
      fetch: s.fetch,
      onState: (x) => states.push(x),
      refresh: vi.fn(),
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.seen).toEqual([
      { url: streamUrl('http://jobs', 'run_1', 'gradewise-marking'), auth: 'Bearer tok' },
      { url: 'http://jobs/realtime/v1/streams/run_1/gradewise-reasoning', auth: 'Bearer tok' },
    ]);
    s.send('gradewise-reasoning', 'data: "Reading "\n\n');
    s.send('gradewise-marking', 'data: {"questions":[{"label":"1"}]}\n\n');
    s.send('gradewise-reasoning', 'data: "page 1"\n\n');
    s.send('gradewise-marking', 'data: {"questions":[{"label":"1"},{"label":"2"}]}\n\n');
    await vi.advanceTimersByTimeAsync(1);
    expect(states).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(16);
    expect(states).toHaveLength(1);
    expect(states[0]!.reasoning).toBe('Reading page 1');
    expect(states[0]!.snapshot!.questions.map((q) => q.label)).toEqual(['1', '2']);
    stop();
  });

  it('re-reads after 45 s of silence, and at once when a stream fails', async () => {
    const s = streams();
    const refresh = vi.fn();
    const states: LiveState[] = [];
    const stop = followRun({
      baseUrl: 'http://jobs',
      runId: 'r',
      token: 't',
      fetch: s.fetch,
      onState: (x) => states.push(x),
      refresh,
    });
    await vi.advanceTimersByTimeAsync(44_000);
    s.send('gradewise-marking', 'data: {"questions":[]}\n\n');
    await vi.advanceTimersByTimeAsync(44_000);
    expect(refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(refresh).toHaveBeenCalledTimes(1);
    stop();

    const broken = streams();
    broken.failures.add('gradewise-marking');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const refreshed = vi.fn();
    const failedStates: LiveState[] = [];
    const stop2 = followRun({
      baseUrl: 'http://jobs',
      runId: 'r',
      token: 't',
      fetch: broken.fetch,
      onState: (x) => failedStates.push(x),
      refresh: refreshed,
    });
    await vi.advanceTimersByTimeAsync(20);
    expect(refreshed).toHaveBeenCalledTimes(1);
    expect(failedStates.at(-1)).toEqual({ snapshot: null, reasoning: '', failed: true });
    expect(errors).toHaveBeenCalledWith('[gradewise] live marking stream error', expect.any(TypeError));
    stop2();
    errors.mockRestore();
  });

  it('gives up a stream after 300 s', async () => {
    const s = streams();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const states: LiveState[] = [];
    const stop = followRun({
      baseUrl: 'http://jobs',
      runId: 'r',
      token: 't',
      fetch: s.fetch,
      onState: (x) => states.push(x),
      refresh: vi.fn(),
    });
    await vi.advanceTimersByTimeAsync(300_020);
    expect(states.at(-1)?.failed).toBe(true);
    stop();
    errors.mockRestore();
  });
});
