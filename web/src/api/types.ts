/**
 * Answer shapes the screens rely on. Only the fields the client reads are
 * checked; anything else the server sends passes through untouched. The
 * compact zod build keeps these checks out of the way of the first screen.
 */
import { z } from 'zod/mini';

const str = z.string();
const optStr = z.nullish(z.string());

export const pagedSchema = <T extends z.ZodMiniType>(item: T) =>
  z.looseObject({
    data: z.array(item),
    meta: z.looseObject({ total: z.number(), offset: z.optional(z.number()), hasMore: z.optional(z.boolean()) }),
  });
export interface Paged<T> {
  data: T[];
  meta: { total: number; offset?: number | undefined; hasMore?: boolean | undefined };
}

export const schoolSchema = z.looseObject({ id: str, name: str, role: str });
export type School = z.infer<typeof schoolSchema>;

export const meSchema = z.looseObject({ schools: z._default(z.array(schoolSchema), []) });
export type Me = z.infer<typeof meSchema>;

export const myAssignmentsSchema = z.looseObject({
  scoped: z.optional(z.boolean()),
  classes: z._default(z.array(z.looseObject({ classId: str, subjectIds: z.array(str) })), []),
});
export type MyAssignments = z.infer<typeof myAssignmentsSchema>;

export const academicYearSchema = z.looseObject({
  id: str,
  name: str,
  isCurrent: z.optional(z.boolean()),
  startDate: optStr,
  endDate: optStr,
});
export type AcademicYear = z.infer<typeof academicYearSchema>;

export const academicTermSchema = z.looseObject({ id: str, name: str, startDate: optStr, endDate: optStr });
export type AcademicTerm = z.infer<typeof academicTermSchema>;

export const programSchema = z.looseObject({
  id: str,
  name: str,
  blueprint: z.optional(
    z.looseObject({
      levels: z._default(z.array(z.looseObject({ id: str, name: str })), []),
      subjects: z._default(z.array(z.looseObject({ id: str, name: str, levelIds: z._default(z.array(str), []) })), []),
      gradingScheme: z.optional(
        z.looseObject({
          type: str,
          categories: z._default(z.array(z.looseObject({ key: str, name: str })), []),
        }),
      ),
    }),
  ),
});
export type Program = z.infer<typeof programSchema>;

export const classSchema = z.looseObject({ id: str, name: str, programId: optStr, levelId: optStr });
export type SchoolClass = z.infer<typeof classSchema>;

export interface Assessment {
  id: string;
  organizationId?: string;
  classId: string;
  subjectId?: string | null;
  subjectName?: string | null;
  termId?: string | null;
  name: string;
  categoryKey?: string | null;
  categoryName?: string | null;
  maxScore: number;
  gradingType?: string;
  administeredOn?: string | null;
  markingGuide?: { url: string; fileName: string; contentType: string; size?: number } | null;
  markingNotes?: string | null;
  expectedPaper?: { pageCount: number; updatedAt?: string; pages?: { fingerprint: string }[]; identityRegion?: unknown } | null;
  totalStyle?: string;
  workMode?: 'individual' | 'group';
  groupId?: string | null;
  classes?: { assessmentId: string; classId: string; className: string }[];
  createdAt?: string;
  updatedAt?: string;
}

export interface AssessmentFieldsIn {
  subjectId: string;
  termId: string;
  name: string;
  maxScore: number;
  workMode: 'individual' | 'group';
  categoryKey?: string;
  administeredOn?: string;
  markingGuide?: { data: string; contentType: string; fileName: string };
  markingNotes?: string;
  expectedPaper?: { pageCount: number };
}

export interface AssessmentChanges {
  name?: string;
  maxScore?: number;
  subjectId?: string;
  termId?: string;
  classIds?: string[];
  categoryKey?: string | null;
  administeredOn?: string | null;
  markingGuide?: { data: string; contentType: string; fileName: string } | null;
  markingNotes?: string | null;
  expectedPaper?: { pageCount: number } | null;
  workMode?: 'individual' | 'group';
  totalStyle?: string;
}

export interface AssessmentProgress {
  assessmentId: string;
  total: number;
  marked: number;
  grading: number;
  waiting: number;
  failed: number;
}

export const scoresSchema = z.looseObject({
  assessment: z.looseObject({ id: str, name: str, maxScore: z.nullish(z.number()) }),
  entries: z._default(
    z.array(
      z.looseObject({
        studentId: str,
        firstName: optStr,
        lastName: optStr,
        marks: z.optional(z.nullable(z.number())),
        comment: optStr,
      }),
    ),
    [],
  ),
});
export type AssessmentScores = z.infer<typeof scoresSchema>;

export interface WorkGroupMember {
  studentId: string;
  firstName: string;
  lastName: string;
  adjustment: number | null;
  adjustmentReason: string | null;
}
export interface WorkGroup {
  id: string;
  name: string;
  members: WorkGroupMember[];
}

export const submissionStatusSchema = z.enum(['draft', 'waiting', 'grading', 'graded', 'applied', 'failed', 'cancelled']);
export type SubmissionStatus = z.infer<typeof submissionStatusSchema>;

export const submissionSchema = z.looseObject({
  id: str,
  assessmentId: str,
  studentId: optStr,
  workGroupId: optStr,
  status: submissionStatusSchema,
  error: optStr,
  model: optStr,
  createdAt: z.optional(str),
  updatedAt: str,
});
export type Submission = z.infer<typeof submissionSchema>;

export interface RealtimeHandle {
  runId?: string;
  publicAccessToken?: string;
}

/** A page in upload form: a sample page by URL, or a JPEG data URL. */
export type UploadImage = { url: string } | { data: string; contentType: string };

export const sessionSchema = z.nullable(
  z.looseObject({
    user: z.looseObject({ id: str, name: optStr, email: optStr, image: optStr }),
    session: z.unknown(),
  }),
);
export type Session = z.infer<typeof sessionSchema>;
export type SessionUser = NonNullable<Session>['user'];

export const guestRolesSchema = z.nullable(z.looseObject({ roles: z.optional(z.array(str)) }));
