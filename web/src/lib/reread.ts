import type { InvalidateQueryFilters, QueryClient } from '@tanstack/react-query';

/**
 * Reads queries again after something changed on the server. A query's first
 * read may still be under way, sent before the change; TanStack Query joins
 * such a read instead of sending a new one and would keep the old answer, so
 * reads under way are cancelled first.
 */
export async function reread(client: QueryClient, filters: InvalidateQueryFilters): Promise<void> {
  await client.cancelQueries(filters);
  await client.invalidateQueries(filters);
}
