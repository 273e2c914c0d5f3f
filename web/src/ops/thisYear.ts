/** The current school year, and the "This year" figures of the account menu and sheet. */
import { useQuery } from '@tanstack/react-query';
import { api, forSchool } from '../api';
import type { AcademicYear, MyAssignments, Paged, Program, SchoolClass } from '../api/types';
import { keys } from '../domain/queryKeys';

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
    queryFn: ({ signal }) => api.academic.years.list(forSchool(schoolId, { signal })),
    enabled: schoolId !== null,
    retry: false,
  });
  const year = currentYear(years.data?.data ?? []);
  const yearId = year?.id ?? null;
  const classes = useQuery({
    queryKey: keys.classes(schoolId, yearId),
    queryFn: ({ signal }) => api.classes.list(yearId, forSchool(schoolId, { signal })),
    enabled: schoolId !== null && yearId !== null,
    retry: false,
  });
  const programs = useQuery({
    queryKey: keys.programs(schoolId),
    queryFn: ({ signal }) => api.programs.list(forSchool(schoolId, { signal })),
    enabled: schoolId !== null,
    retry: false,
  });
  const assignments = useQuery({
    queryKey: keys.assignments(schoolId),
    queryFn: ({ signal }) => api.me.assignments(forSchool(schoolId, { signal })),
    enabled: schoolId !== null,
    staleTime: 5 * 60_000,
  });
  const count = useQuery({
    queryKey: keys.count(schoolId, yearId),
    queryFn: ({ signal }) =>
      api.assessments.list({ academicYearId: yearId, limit: 1 }, forSchool(schoolId, { signal })),
    enabled: schoolId !== null && yearId !== null,
    retry: false,
  });
  return thisYearFigures({
    classes: classes.data,
    programs: programs.data,
    assignments: assignments.data,
    count: count.data,
  });
}

export interface ThisYear {
  classes: number;
  subjects: number;
  assessments: number;
}

/**
 * The figures once every read they rest on has an answer, else null (shown as
 * "—"): without the programmes the subjects are unknown, and without the
 * assignments so is which classes a scoped teacher sees.
 */
export function thisYearFigures(reads: {
  classes: Paged<SchoolClass> | undefined;
  programs: Paged<Program> | undefined;
  assignments: MyAssignments | undefined;
  count: Paged<unknown> | undefined;
}): ThisYear | null {
  const { classes, programs, assignments, count } = reads;
  if (!classes || !programs || !assignments || !count) return null;
  return { ...yearFigures(classes.data, programs.data, assignments), assessments: count.meta.total };
}
