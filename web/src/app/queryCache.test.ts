import { QueryClient, type Query, useQuery } from '@tanstack/react-query';
import {
  PersistQueryClientProvider,
  persistQueryClientRestore,
  persistQueryClientSave,
} from '@tanstack/react-query-persist-client';
import { render, screen, waitFor } from '@testing-library/react';
import { createElement } from 'react';
import { del, get, set } from 'idb-keyval';
import { beforeEach, describe, expect, it } from 'vitest';
import { bundleVersion } from '../lib/profile';
import {
  cacheMaxAge,
  createPersister,
  createQueryClient,
  persistOptions,
  persistedCacheKey,
  refreshRestored,
  shouldPersistQuery,
} from './queryCache';

const q = (queryKey: unknown[], status: 'success' | 'error' | 'pending' = 'success') =>
  ({ queryKey, state: { status } }) as unknown as Pick<Query, 'queryKey' | 'state'>;

describe('which queries are persisted', () => {
  it.each([
    [['me', 's1'], true],
    [['academic-years', 's1'], true],
    [['academic-programs', 's1'], true],
    [['academic-terms', 's1', 'y', 'p'], true],
    [['classes', 's1', 'y'], true],
    [['my-assignments', 's1'], true],
    [['assessments', 's1', 'pages', {}], true],
    [['assessment-scores', 's1', 'a'], true],
    [['assessment-progress', 's1', 'a'], true],
    [['work-groups', 's1', 'a'], true],
    [['gradewise', 's1', 'assessment', 'a'], true],
    [['gradewise', 's1', 'recent'], true],
    [['gradewise', 's1', 'ping'], false],
    [['gradewise', 's1', 'realtime', 'p'], false],
    [['session'], false],
    [['guest-roles'], false],
    [['app-version'], false],
  ])('%j → %s', (key, kept) => expect(shouldPersistQuery(q(key))).toBe(kept));

  it('keeps only successful reads', () => {
    expect(shouldPersistQuery(q(['me', 's1'], 'error'))).toBe(false);
    expect(shouldPersistQuery(q(['me', 's1'], 'pending'))).toBe(false);
  });
});

describe('the persisted record', () => {
  beforeEach(() => del(persistedCacheKey));

  async function restoreInto() {
    const client = new QueryClient();
    await persistQueryClientRestore({ queryClient: client, ...persistOptions(createPersister()) });
    return client;
  }

  it('round-trips kept queries through IndexedDB with buster and timestamp', async () => {
    const source = new QueryClient();
    source.setQueryData(['me', 's1'], { schools: [{ id: 's1', name: 'North', role: 'teacher' }] });
    source.setQueryData(['session'], { user: { id: 'u1' } });
    await persistQueryClientSave({ queryClient: source, ...persistOptions(createPersister()) });
    // The async persister writes on its throttle; wait for the record to land.
    for (let i = 0; i < 50 && !(await get(persistedCacheKey)); i++) await new Promise((r) => setTimeout(r, 50));

    const record = await get(persistedCacheKey);
    expect(record).toMatchObject({ buster: bundleVersion, timestamp: expect.any(Number) });
    expect(record.clientState.queries.map((x: { queryKey: unknown }) => x.queryKey)).toEqual([['me', 's1']]);

    const restored = await restoreInto();
    expect(restored.getQueryData(['me', 's1'])).toEqual({ schools: [{ id: 's1', name: 'North', role: 'teacher' }] });
  });

  const stored = (overrides: Record<string, unknown>) => ({
    buster: bundleVersion,
    timestamp: Date.now(),
    clientState: {
      mutations: [],
      queries: [
        {
          queryKey: ['me', 's1'],
          queryHash: '["me","s1"]',
          state: { data: { schools: [] }, dataUpdatedAt: Date.now(), status: 'success', fetchStatus: 'idle' },
        },
      ],
    },
    ...overrides,
  });

  it.each([
    ['another bundle version', { buster: '0.0.1' }],
    ['written more than a day ago', { timestamp: Date.now() - cacheMaxAge - 1000 }],
    ['no timestamp', { timestamp: undefined }],
  ])('is discarded when %s', async (_name, overrides) => {
    await set(persistedCacheKey, stored(overrides));
    const restored = await restoreInto();
    expect(restored.getQueryData(['me', 's1'])).toBeUndefined();
    expect(await get(persistedCacheKey)).toBeUndefined();
  });

  it('is restored when current and fresh', async () => {
    await set(persistedCacheKey, stored({}));
    const restored = await restoreInto();
    expect(restored.getQueryData(['me', 's1'])).toEqual({ schools: [] });
  });

  it('shows a restored read at once and then asks the server again, however fresh it was', async () => {
    await set(persistedCacheKey, stored({}));
    const client = createQueryClient();
    const asked: string[] = [];
    function Schools() {
      const me = useQuery({
        queryKey: ['me', 's1'],
        queryFn: async () => {
          asked.push('me');
          return { schools: [{ id: 's1', name: 'North', role: 'teacher' }] };
        },
      });
      return createElement('p', null, me.data ? `${me.data.schools.length} schools` : 'waiting');
    }
    render(
      createElement(
        PersistQueryClientProvider,
        { client, persistOptions: persistOptions(createPersister()), onSuccess: () => refreshRestored(client) },
        createElement(Schools),
      ),
    );
    await screen.findByText('0 schools');
    await screen.findByText('1 schools');
    expect(asked).toEqual(['me']);
    await waitFor(() => expect(client.getQueryState(['me', 's1'])?.isInvalidated).toBe(false));
  });

  it('is deleted when it fails to load', async () => {
    await set(persistedCacheKey, stored({ clientState: 'garbage' }));
    const restored = await restoreInto().catch(() => new QueryClient());
    expect(restored.getQueryData(['me', 's1'])).toBeUndefined();
    expect(await get(persistedCacheKey)).toBeUndefined();
  });
});
