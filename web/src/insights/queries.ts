/**
 * The insights read and the analysis request of one assessment copy. The read
 * runs only while the dialog shows it, and follows a running analysis at the
 * pace its state asks for.
 */
import { notifications } from '@mantine/notifications';
import { queryOptions, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { api, messageWithFallback } from '../api';
import { keys } from '../domain/queryKeys';
import { useSchools } from '../ops/schools';
import { insightsPollDelay } from './analysisPanel';
import { generateFailed } from './header';

export const insightsQuery = (schoolId: string | null, copyId: string) =>
  queryOptions({
    queryKey: keys.insights(schoolId, copyId),
    queryFn: ({ signal }) => api.gradewise.insights(copyId, { signal }),
    retry: false,
    // Opening the dialog is the moment to look again: papers may have been marked since.
    staleTime: 0,
    refetchInterval: (query) => insightsPollDelay(query.state.data?.analysis),
  });

export function useInsights(copyId: string) {
  const { schoolId } = useSchools();
  return useQuery({ ...insightsQuery(schoolId, copyId), enabled: schoolId !== null });
}

/** Asks for the class analysis; its answer replaces the cached insights, so the panel follows the new run at once. */
export function useGenerateAnalysis(copyId: string) {
  const { schoolId } = useSchools();
  const client = useQueryClient();
  return useMutation({
    mutationFn: () => api.gradewise.generateInsights(copyId),
    onSuccess: (insights) => client.setQueryData(keys.insights(schoolId, copyId), insights),
    onError: (error) => notifications.show({ color: 'red', message: messageWithFallback(error, generateFailed) }),
  });
}
