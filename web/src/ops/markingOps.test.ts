import { notifications } from '@mantine/notifications';
import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { RealtimeHandle } from '../api/types';
import { markingOps } from './markingOps';
import { keys } from '../domain/queryKeys';

afterEach(() => vi.restoreAllMocks());

/**
 * Two papers whose live views hold the handle of their previous, finished
 * run; the server already has a new run for each.
 */
function setUp() {
  const client = new QueryClient();
  vi.spyOn(notifications, 'show').mockReturnValue('');
  vi.spyOn(api.gradewise, 'list').mockResolvedValue([]);
  const realtime = vi
    .spyOn(api.gradewise, 'realtime')
    .mockImplementation(async (id) => ({ runId: `new_${id}`, publicAccessToken: 't' }));
  const papers = [
    { id: 'sub_1', assessmentId: 'asm_a' },
    { id: 'sub_2', assessmentId: 'asm_b' },
  ];
  const views = papers.map((p) => {
    client.setQueryData<RealtimeHandle>(keys.realtime('s1', p.id), { runId: `old_${p.id}`, publicAccessToken: 't' });
    const observer = new QueryObserver(client, {
      queryKey: keys.realtime('s1', p.id),
      queryFn: () => api.gradewise.realtime(p.id),
      staleTime: Infinity,
    });
    const unsubscribe = observer.subscribe(() => {});
    return { observer, unsubscribe };
  });
  const runIds = () => views.map((v) => v.observer.getCurrentResult().data?.runId);
  return { client, papers, realtime, runIds, stop: () => views.forEach((v) => v.unsubscribe()) };
}

describe('starting many papers', () => {
  it.each([
    ['all chunks start', () => Promise.resolve({ items: [{}, {}] }), true],
    [
      'a chunk fails after some started',
      () => Promise.reject(new BrightfoldApiError({ status: 409, type: 'x', code: 'x', message: 'Busy.' })),
      false,
    ],
  ])('reads every paper’s realtime handle again when %s', async (_, answer, ok) => {
    const { client, papers, realtime, runIds, stop } = setUp();
    vi.spyOn(api.gradewise, 'startBatch').mockImplementation(answer as typeof api.gradewise.startBatch);
    expect(runIds()).toEqual(['old_sub_1', 'old_sub_2']);

    expect(await markingOps(client, 's1').startMany(papers)).toBe(ok);

    await vi.waitFor(() => expect(runIds()).toEqual(['new_sub_1', 'new_sub_2']));
    expect(realtime.mock.calls.map(([id]) => id).sort()).toEqual(['sub_1', 'sub_2']);
    stop();
  });
});
