/** A marked paper and a query client signed in at one school, for the tests of the review screens. */
import { QueryClient } from '@tanstack/react-query';
import type { Submission } from '../api/types';
import { meQuery, useSchoolStore } from './schools';

/** A marked scan `sub_1` of copy `asm_1` with `pages` page images; the test adds its questions. */
export function testPaper(pages: number, over: Partial<Submission> = {}): Submission {
  return {
    id: 'sub_1',
    assessmentId: 'asm_1',
    status: 'graded',
    source: 'images',
    updatedAt: '2026-01-01T00:00:00Z',
    images: Array.from({ length: pages }, (_, i) => ({ id: `img_${i + 1}`, url: `p${i + 1}.jpg`, order: i + 1 })),
    ...over,
  };
}

/** Reads never go stale or retry on their own, and the active school `sch_1` is known. */
export function schoolClient(): QueryClient {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside', role: 'teacher' }] });
  return client;
}
