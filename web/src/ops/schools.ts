/** The active school: a small persisted store, its reconciliation with the user's school list, and the schools hook. */
import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { api, apiClient } from '../api';
import type { School } from '../api/types';
import { safeStorage } from '../lib/storage';
import { keys } from '../domain/queryKeys';

interface SchoolState {
  schoolId: string | null;
  setSchool: (schoolId: string | null) => void;
}

export const activeSchoolKey = 'gradewise.active-school';

export const useSchoolStore = create<SchoolState>()(
  persist(
    (setState) => ({
      schoolId: null,
      setSchool: (schoolId) => {
        apiClient.setSchool(schoolId);
        setState({ schoolId });
      },
    }),
    {
      name: activeSchoolKey,
      version: 0,
      storage: createJSONStorage(() => ({
        getItem: safeStorage.get,
        setItem: safeStorage.set,
        removeItem: safeStorage.remove,
      })),
      partialize: (state) => ({ schoolId: state.schoolId }),
      onRehydrateStorage: () => (state) => apiClient.setSchool(state?.schoolId ?? null),
    },
  ),
);

/**
 * What the active school becomes for what is known of the school list: its
 * id, null for none, or undefined when the stored one stands. An unknown or
 * empty stored id gives way to the first school; a list known to be empty
 * (also a failed read with no list) leaves no school active, so that no
 * screen goes on showing the school that was.
 */
export function reconcileSchool(
  me: { data?: { schools: readonly Pick<School, 'id'>[] } | undefined; isError: boolean },
  storedId: string | null,
): string | null | undefined {
  const schools = me.data?.schools ?? (me.isError ? [] : undefined);
  if (!schools) return undefined;
  if (schools.length === 0) return storedId === null ? undefined : null;
  if (storedId && schools.some((s) => s.id === storedId)) return undefined;
  return schools[0]!.id;
}

export function activeSchool<T extends Pick<School, 'id'>>(
  schools: readonly T[],
  storedId: string | null,
): T | undefined {
  return schools.find((s) => s.id === storedId) ?? schools[0];
}

export const meQuery = (schoolId: string | null) => ({
  queryKey: keys.me(schoolId),
  queryFn: ({ signal }: { signal: AbortSignal }) => api.me.get({ signal }),
});

export function useSchools() {
  const schoolId = useSchoolStore((s) => s.schoolId);
  const setSchool = useSchoolStore((s) => s.setSchool);
  const me = useQuery(meQuery(schoolId));
  const schools = me.data?.schools ?? [];

  useEffect(() => {
    const next = reconcileSchool({ data: me.data, isError: me.isError }, schoolId);
    if (next !== undefined) setSchool(next);
  }, [me.data, me.isError, schoolId, setSchool]);

  return { schools, active: activeSchool(schools, schoolId), setSchool, schoolId };
}
