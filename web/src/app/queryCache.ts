/**
 * The query cache and its persisted copy in IndexedDB (database `keyval-store`,
 * store `keyval`, key `gradewise.query-cache`). The copy lets signed-in screens
 * show the last known lists at once after a restart; it lives at most a day
 * and only for the bundle version that wrote it.
 */
import { type Query, QueryClient } from '@tanstack/react-query';
import type { PersistedClient, Persister } from '@tanstack/react-query-persist-client';
import { createAsyncStoragePersister } from '@tanstack/query-async-storage-persister';
import { del, get, set } from 'idb-keyval';
import { z } from 'zod/mini';
import { bundleVersion } from '../lib/profile';

export const persistedCacheKey = 'gradewise.query-cache';
export const cacheMaxAge = 24 * 60 * 60 * 1000;
/** Cache changes come in bursts (a list and its items); one write a second is enough. */
export const persistThrottleMs = 1000;

const persistedRoots = new Set([
  'me',
  'academic-years',
  'academic-programs',
  'academic-terms',
  'classes',
  'my-assignments',
  'assessments',
  'assessment-scores',
  'assessment-progress',
  'work-groups',
]);

/** Only successful reads of school data worth showing before the server answers are kept. */
export function shouldPersistQuery(query: Pick<Query, 'queryKey' | 'state'>): boolean {
  if (query.state.status !== 'success') return false;
  const [root, , third] = query.queryKey;
  if (typeof root !== 'string') return false;
  if (persistedRoots.has(root)) return true;
  return root === 'gradewise' && (third === 'assessment' || third === 'recent');
}

const persistedRecordSchema = z.looseObject({
  buster: z.string(),
  timestamp: z.optional(z.number()),
  clientState: z.looseObject({
    queries: z.array(z.looseObject({ queryKey: z.array(z.unknown()) })),
    mutations: z.array(z.unknown()),
  }),
});

/** Checks a stored record; one that does not check out throws, and the restore then deletes it. */
function readPersistedRecord(stored: string): PersistedClient {
  return z.parse(persistedRecordSchema, stored) as unknown as PersistedClient;
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 60_000,
        gcTime: cacheMaxAge,
        retry: 1,
        refetchOnWindowFocus: false,
      },
    },
  });
}

export function createPersister(): Persister {
  return createAsyncStoragePersister({
    storage: {
      getItem: (key) => get<string>(key),
      setItem: (key, value: string) => set(key, value),
      removeItem: (key) => del(key),
    },
    key: persistedCacheKey,
    throttleTime: persistThrottleMs,
    // IndexedDB stores structured records, so the record is kept as an object rather than a JSON
    // string; the persister's types only know strings, hence the casts.
    serialize: (client) => client as unknown as string,
    deserialize: readPersistedRecord,
  });
}

export const persistOptions = (persister: Persister) => ({
  persister,
  maxAge: cacheMaxAge,
  buster: bundleVersion,
  dehydrateOptions: { shouldDehydrateQuery: shouldPersistQuery },
});

/**
 * Called once the persisted copy is back. Its reads keep their old update
 * times, so without this a read restored within its minute of freshness
 * would be shown as current and never asked for again, and a change saved
 * just before the program closed would stay hidden behind the older copy. The
 * restored lists still show at once; the screens then read them again.
 */
export function refreshRestored(client: QueryClient): void {
  void client.invalidateQueries({ refetchType: 'none' });
}

export const queryClient = createQueryClient();
export const persister = createPersister();

/** Empties the in-memory cache and deletes its persisted copy (sign-in and sign-out). */
export async function clearQueryCache(): Promise<void> {
  queryClient.clear();
  await persister.removeClient();
}
