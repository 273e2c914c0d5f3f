/** Reads of the assessment screens: one fetcher and hook per endpoint, keyed by the active school. */
import { type Query, useInfiniteQuery, useQueries, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { api, forSchool } from '../api';
import type { Assessment, Paged, Submission } from '../api/types';
import { reread } from '../lib/reread';
import { useSchools } from '../ops/schools';
import { currentYear } from '../ops/thisYear';
import { useCreation } from './creation';
import { type ListFilters, keys } from '../domain/queryKeys';
import { gradingFinished, submissionPollInterval } from './polling';
import { createProgressBatcher } from './progress';
import { creatableSubjects } from './structure';

export const pageSize = 30;

export function useStructure() {
  const { schoolId } = useSchools();
  const enabled = schoolId !== null;
  const years = useQuery({
    queryKey: keys.years(schoolId),
    queryFn: ({ signal }) => api.academic.years.list(forSchool(schoolId, { signal })),
    enabled,
    retry: false,
    refetchOnWindowFocus: true,
  });
  const year = currentYear(years.data?.data ?? []);
  const yearId = year?.id ?? null;
  const classes = useQuery({
    queryKey: keys.classes(schoolId, yearId),
    queryFn: ({ signal }) => api.classes.list(yearId, forSchool(schoolId, { signal })),
    enabled: enabled && yearId !== null,
    retry: false,
  });
  const programs = useQuery({
    queryKey: keys.programs(schoolId),
    queryFn: ({ signal }) => api.programs.list(forSchool(schoolId, { signal })),
    enabled,
    retry: false,
  });
  const assignments = useQuery({
    queryKey: keys.assignments(schoolId),
    queryFn: ({ signal }) => api.me.assignments(forSchool(schoolId, { signal })),
    enabled,
    staleTime: 5 * 60_000,
  });
  const classList = classes.data?.data ?? [];
  const programList = programs.data?.data ?? [];
  return {
    schoolId,
    year,
    yearId,
    classes: classList,
    programs: programList,
    assignments: assignments.data,
    creatable: creatableSubjects(classList, programList, assignments.data),
    loading: years.isPending || classes.isPending || programs.isPending,
    /**
     * Everything else hangs on the school years: without them there is no year
     * to read. A failed re-read (the window regaining focus) keeps the years it had.
     */
    years: {
      error: years.isError && years.data === undefined ? years.error : null,
      none: years.data !== undefined && year === undefined,
      retry: () => void years.refetch(),
    },
  };
}

export function useTerms(yearId: string | null, programId: string | null) {
  const { schoolId } = useSchools();
  return useQuery({
    queryKey: keys.terms(schoolId, yearId, programId),
    queryFn: ({ signal }) => api.academic.years.terms.list(yearId!, programId, forSchool(schoolId, { signal })),
    enabled: schoolId !== null && yearId !== null && programId !== null,
    retry: false,
  });
}

/**
 * While new filters load, the list read before stays on screen, but only a
 * list of the same school: another school's rows would open to nothing here.
 */
function previousOfSchool(schoolId: string | null) {
  return <T>(previous: T | undefined, previousQuery: Pick<Query, 'queryKey'> | undefined): T | undefined =>
    previousQuery?.queryKey[1] === schoolId ? previous : undefined;
}

export function useAssessmentList(filters: ListFilters) {
  const { schoolId } = useSchools();
  return useInfiniteQuery({
    queryKey: keys.list(schoolId, filters),
    queryFn: ({ signal, pageParam }) =>
      api.assessments.list(
        { sort: 'recent', ...filters, q: filters.q || null, limit: pageSize, offset: pageParam },
        forSchool(schoolId, { signal }),
      ),
    initialPageParam: 0,
    getNextPageParam: (last: Paged<Assessment>, pages) =>
      last.meta.hasMore ? (last.meta.offset ?? (pages.length - 1) * pageSize) + last.data.length : undefined,
    enabled: schoolId !== null && filters.academicYearId !== null,
    placeholderData: previousOfSchool(schoolId),
    retry: false,
  });
}

/** Any cached copy of an assessment from the lists, shown while its own record loads. */
function cachedFromLists(
  client: ReturnType<typeof useQueryClient>,
  schoolId: string | null,
  id: string,
): Assessment | undefined {
  for (const [, data] of client.getQueriesData<{ pages: Paged<Assessment>[] }>({ queryKey: keys.lists(schoolId) })) {
    for (const page of data?.pages ?? []) {
      const found = page.data.find((a) => a.id === id);
      if (found) return found;
    }
  }
  return undefined;
}

export function useAssessment(id: string) {
  const { schoolId } = useSchools();
  const client = useQueryClient();
  const saving = useCreation((s) => s.states[id] === 'saving');
  return useQuery({
    queryKey: keys.one(schoolId, id),
    queryFn: ({ signal }) => api.assessments.get(id, forSchool(schoolId, { signal })),
    enabled: schoolId !== null && !saving,
    retry: false,
    placeholderData: () => cachedFromLists(client, schoolId, id),
  });
}

export const scoresQuery = (schoolId: string | null, id: string, enabled = true) => ({
  queryKey: keys.scores(schoolId, id),
  queryFn: ({ signal }: { signal: AbortSignal }) => api.assessments.scores.list(id, forSchool(schoolId, { signal })),
  enabled: schoolId !== null && enabled,
  retry: false,
});

export const submissionsQuery = (schoolId: string | null, id: string, enabled = true) => ({
  queryKey: keys.submissions(schoolId, id),
  queryFn: ({ signal }: { signal: AbortSignal }) =>
    api.gradewise.list({ assessmentId: id }, forSchool(schoolId, { signal })),
  enabled: schoolId !== null && enabled,
  retry: false,
  refetchInterval: (q: { state: { data: Submission[] | undefined; status: string } }) =>
    submissionPollInterval(q.state.data, q.state.status === 'error'),
});

export const workGroupsQuery = (schoolId: string | null, id: string, enabled = true) => ({
  queryKey: keys.workGroups(schoolId, id),
  queryFn: ({ signal }: { signal: AbortSignal }) =>
    api.assessments.workGroups.list(id, forSchool(schoolId, { signal })),
  enabled: schoolId !== null && enabled,
  retry: false,
});

/** Reads each copy's submissions and scores; re-reads a copy's scores when its last grading paper finishes. */
export function useCopiesData(ids: readonly string[], group: boolean, saving: boolean) {
  const { schoolId } = useSchools();
  const client = useQueryClient();
  const scores = useQueries({ queries: ids.map((id) => scoresQuery(schoolId, id, !saving)) });
  const submissions = useQueries({ queries: ids.map((id) => submissionsQuery(schoolId, id, !saving)) });
  const groups = useQueries({ queries: ids.map((id) => workGroupsQuery(schoolId, id, !saving && group)) });
  const previous = useRef(new Map<string, Submission[] | undefined>());
  useEffect(() => {
    ids.forEach((id, i) => {
      const now = submissions[i]?.data;
      if (gradingFinished(previous.current.get(id), now)) {
        void reread(client, { queryKey: keys.scores(schoolId, id) });
      }
      previous.current.set(id, now);
    });
  });
  return { scores, submissions, groups };
}

const readProgress = createProgressBatcher((ids, school) => api.assessments.progress(ids, forSchool(school)));

export const progressQuery = (schoolId: string | null, id: string) => ({
  queryKey: keys.progress(schoolId, id),
  queryFn: () => readProgress(schoolId!, id),
  enabled: schoolId !== null,
  staleTime: 0,
  retry: false,
});

export function useProgresses(ids: readonly string[]) {
  const { schoolId } = useSchools();
  return useQueries({ queries: ids.map((id) => progressQuery(schoolId, id)) }).map((q) => q.data);
}
