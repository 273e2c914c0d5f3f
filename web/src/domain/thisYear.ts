/** The current school year, and the "This year" figures of the account menu and sheet. */
import { useQuery } from '@tanstack/react-query';
import { api } from '../api';
import type { AcademicYear, MyAssignments, Program, SchoolClass } from '../api/types';
import { keys } from './queryKeys';

export function currentYear(years: readonly AcademicYear[]): AcademicYear | undefined {
  return years.find((y) => y.isCurrent) ?? years[0];
}

/** Classes the user sees (only assigned ones when their assignments are scoped) and their distinct subject names. */
export function yearFigures(
  classes: readonly SchoolClass[],
  programs: readonly Program[],
  assignments: MyAssignments | undefined,
): { classes: number; subjects: number } {
  const scoped = assignments?.scoped === true;
  const assigned = new Map((assignments?.classes ?? []).map((c) => [c.classId, new Set(c.subjectIds)]));
  const seen = scoped ? classes.filter((c) => assigned.has(c.id)) : classes;
  const names = new Set<string>();
  for (const cls of seen) {
    const program = programs.find((p) => p.id === cls.programId);
    for (const subject of program?.blueprint?.subjects ?? []) {
      const onLevel = subject.levelIds.length === 0 || (cls.levelId != null && subject.levelIds.includes(cls.levelId));
      const allowed = !scoped || assigned.get(cls.id)?.has(subject.id) === true;
      if (onLevel && allowed) names.add(subject.name);
    }
  }
  return { classes: seen.length, subjects: names.size };
}

export function useThisYear(schoolId: string | null) {
  const years = useQuery({
    queryKey: keys.years(schoolId),
    queryFn: ({ signal }) => api.academic.years.list({ signal }),
    enabled: schoolId !== null,
    retry: false,
  });
  const year = currentYear(years.data?.data ?? []);
  const yearId = year?.id ?? null;
  const classes = useQuery({
    queryKey: keys.classes(schoolId, yearId),
    queryFn: ({ signal }) => api.classes.list(yearId, { signal }),
    enabled: schoolId !== null && yearId !== null,
    retry: false,
  });
  const programs = useQuery({
    queryKey: keys.programs(schoolId),
    queryFn: ({ signal }) => api.programs.list({ signal }),
    enabled: schoolId !== null,
    retry: false,
  });
  const assignments = useQuery({
    queryKey: keys.assignments(schoolId),
    queryFn: ({ signal }) => api.me.assignments({ signal }),
    enabled: schoolId !== null,
    staleTime: 5 * 60_000,
  });
  const count = useQuery({
    queryKey: keys.count(schoolId, yearId),
    queryFn: ({ signal }) => api.assessments.list({ academicYearId: yearId, limit: 1 }, { signal }),
    enabled: schoolId !== null && yearId !== null,
    retry: false,
  });
  if (!classes.data || !count.data) return null;
  const figures = yearFigures(classes.data.data, programs.data?.data ?? [], assignments.data);
  return { ...figures, assessments: count.data.meta.total };
}
