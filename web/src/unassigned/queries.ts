/** The unassigned papers of an assessment: one cached list per copy, shown as one. */
import { useQueries } from '@tanstack/react-query';
import { api } from '../api';
import type { UnassignedPaper } from '../api/types';
import { keys } from '../domain/queryKeys';
import { useSchools } from '../ops/schools';
import { unionOfCopies } from './rules';

export const unassignedQuery = (schoolId: string | null, copyId: string) => ({
  queryKey: keys.unassigned(schoolId, copyId),
  queryFn: ({ signal }: { signal: AbortSignal }): Promise<UnassignedPaper[]> =>
    api.gradewise.unassigned(copyId, { signal }),
  retry: false,
});

/** Nothing is read while the assessment is still being created. */
export function useUnassignedPapers(copyIds: readonly string[], saving = false): UnassignedPaper[] {
  const { schoolId } = useSchools();
  return useQueries({
    queries: copyIds.map((id) => ({ ...unassignedQuery(schoolId, id), enabled: schoolId !== null && !saving })),
    combine: (results) => unionOfCopies(results.map((r) => r.data)),
  });
}
