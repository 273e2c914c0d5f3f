/**
 * Every query key of the client, one entry per server resource, general to specific, school
 * id second. The arrays are what the persisted cache is stored under and what invalidations
 * match by prefix, so a change to one is a change to stored data.
 */
export const keys = {
  session: () => ['session'] as const,
  guestRoles: () => ['guest-roles'] as const,
  me: (s: string | null) => ['me', s] as const,
  appVersion: () => ['app-version'] as const,
  /** The host's scanners: the machine's, not a school's. */
  scanners: () => ['scanners'] as const,
  years: (s: string | null) => ['academic-years', s] as const,
  classes: (s: string | null, year: string | null) => ['classes', s, year] as const,
  terms: (s: string | null, year: string | null, program: string | null) =>
    ['academic-terms', s, year, program] as const,
  programs: (s: string | null) => ['academic-programs', s] as const,
  assignments: (s: string | null) => ['my-assignments', s] as const,
  lists: (s: string | null) => ['assessments', s, 'pages'] as const,
  list: (s: string | null, filters: ListFilters) => ['assessments', s, 'pages', filters] as const,
  one: (s: string | null, id: string) => ['assessments', s, 'one', id] as const,
  count: (s: string | null, year: string | null) => ['assessments', s, 'count', year] as const,
  scores: (s: string | null, id: string) => ['assessment-scores', s, id] as const,
  /** Everything of the marking service for a school. */
  marking: (s: string | null) => ['gradewise', s] as const,
  submissions: (s: string | null, id: string) => ['gradewise', s, 'assessment', id] as const,
  progress: (s: string | null, id: string) => ['assessment-progress', s, id] as const,
  workGroups: (s: string | null, id: string) => ['work-groups', s, id] as const,
  realtime: (s: string | null, id: string) => ['gradewise', s, 'realtime', id] as const,
  /** Papers kept without a pupil, per class copy of an assessment. */
  unassigned: (s: string | null, copyId: string) => ['gradewise', s, 'unassigned', copyId] as const,
  /** The class insights of one assessment copy. */
  insights: (s: string | null, copyId: string) => ['gradewise', s, 'insights', copyId] as const,
  recent: (s: string | null) => ['gradewise', s, 'recent'] as const,
  ping: (s: string | null) => ['gradewise', s, 'ping'] as const,
};

export interface ListFilters {
  academicYearId: string | null;
  classId: string | null;
  subjectIds: string[];
  q: string;
}
