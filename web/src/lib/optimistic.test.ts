import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { changeCached } from './optimistic';

const drop = (name: string) => (list: string[]) => (list.includes(name) ? list.filter((n) => n !== name) : list);

function twoLists() {
  const client = new QueryClient();
  client.setQueryData(['lists', 'a'], ['x', 'y']);
  client.setQueryData(['lists', 'b'], ['x', 'z']);
  client.setQueryData(['other'], ['x']);
  return client;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('changing cached reads at once', () => {
  it('changes every matching read, leaves the others, and restores the kept copies when taken back', async () => {
    const client = twoLists();
    const undo = await changeCached(client, { queryKey: ['lists'] }, drop('x'));
    expect([
      client.getQueryData(['lists', 'a']),
      client.getQueryData(['lists', 'b']),
      client.getQueryData(['other']),
    ]).toEqual([['y'], ['z'], ['x']]);
    undo();
    expect([client.getQueryData(['lists', 'a']), client.getQueryData(['lists', 'b'])]).toEqual([
      ['x', 'y'],
      ['x', 'z'],
    ]);
  });

  it('takes back with putBack on the data as it is then, so a change made meanwhile stands', async () => {
    const client = twoLists();
    const undo = await changeCached(client, { queryKey: ['lists', 'a'] }, drop('x'), (list) =>
      list.includes('x') ? list : [...list, 'x'],
    );
    client.setQueryData(['lists', 'a'], ['y', 'w']);
    undo();
    expect(client.getQueryData(['lists', 'a'])).toEqual(['y', 'w', 'x']);
  });

  it('cancels a read under way, whose answer from before the change would undo it', async () => {
    const client = new QueryClient();
    client.setQueryData(['lists', 'a'], ['x', 'y']);
    let answer: (list: string[]) => void = () => {};
    const observer = new QueryObserver<string[]>(client, {
      queryKey: ['lists', 'a'],
      queryFn: () => new Promise<string[]>((resolve) => (answer = resolve)),
      staleTime: 0,
      retry: false,
    });
    const unsubscribe = observer.subscribe(() => {});
    await expect.poll(() => client.isFetching({ queryKey: ['lists', 'a'] })).toBe(1);
    await changeCached(client, { queryKey: ['lists', 'a'] }, drop('x'));
    answer(['x', 'y']);
    expect(client.isFetching({ queryKey: ['lists', 'a'] })).toBe(0);
    expect(client.getQueryData(['lists', 'a'])).toEqual(['y']);
    unsubscribe();
  });

  it.each([
    [
      'a read with no data',
      (client: QueryClient) => client.getQueryCache().build(client, { queryKey: ['lists', 'empty'] }),
    ],
    ['a read the change answers unaltered', (client: QueryClient) => client.setQueryData(['lists', 'kept'], ['y'])],
  ])('leaves %s untouched', async (_, seed) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000);
    const client = new QueryClient();
    seed(client);
    // A write from here on would show as a later update time.
    vi.setSystemTime(2_000);
    const before = client
      .getQueryCache()
      .findAll({ queryKey: ['lists'] })
      .map((q) => [q.state.data, q.state.dataUpdatedAt]);
    const undo = await changeCached(client, { queryKey: ['lists'] }, drop('x'));
    undo();
    expect(
      client
        .getQueryCache()
        .findAll({ queryKey: ['lists'] })
        .map((q) => [q.state.data, q.state.dataUpdatedAt]),
    ).toEqual(before);
  });
});
