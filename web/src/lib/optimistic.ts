import type { QueryClient, QueryFilters, QueryKey } from '@tanstack/react-query';

/**
 * Changes cached reads at once for a change the server has been asked for,
 * and answers how to take it back when the server refuses. Reads of the
 * touched queries still under way are cancelled first: their answers were
 * sent before the change and would otherwise undo it on screen.
 *
 * Taking back restores the copies kept before the change, unless `putBack`
 * says how to undo it on the data as it is then, so that other changes made
 * in the meantime stand. Reads with no data are left alone, and so is a read
 * the change answers unaltered, which keeps its freshness.
 */
export async function changeCached<T>(
  client: QueryClient,
  filters: QueryFilters,
  change: (data: T, key: QueryKey) => T,
  putBack?: (data: T) => T,
): Promise<() => void> {
  await client.cancelQueries(filters);
  const kept: [QueryKey, T][] = [];
  for (const [key, data] of client.getQueriesData<T>(filters)) {
    if (data === undefined) continue;
    const next = change(data, key);
    if (next === data) continue;
    kept.push([key, data]);
    client.setQueryData(key, next);
  }
  if (putBack)
    return () => void client.setQueriesData<T>(filters, (data) => (data === undefined ? data : putBack(data)));
  return () => {
    for (const [key, data] of kept) client.setQueryData(key, data);
  };
}
