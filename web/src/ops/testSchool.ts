/** A query client signed in at one school, for the tests of the screens that read through it. */
import { QueryClient } from '@tanstack/react-query';
import { meQuery, useSchoolStore } from './schools';

/** Reads never go stale or retry on their own, and the active school `sch_1` is known. */
export function schoolClient(): QueryClient {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside', role: 'teacher' }] });
  return client;
}
