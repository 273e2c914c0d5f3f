/**
 * Answer shapes the screens rely on. Only the fields the client reads are
 * checked; anything else the server sends passes through untouched.
 */
import { z } from 'zod';

export const pagedSchema = <T extends z.ZodType>(item: T) =>
  z.looseObject({
    data: z.array(item),
    meta: z.looseObject({ total: z.number(), offset: z.number().optional(), hasMore: z.boolean().optional() }),
  });
export interface Paged<T> {
  data: T[];
  meta: { total: number; offset?: number; hasMore?: boolean };
}

export const schoolSchema = z.looseObject({ id: z.string(), name: z.string(), role: z.string() });
export type School = z.infer<typeof schoolSchema>;

export const meSchema = z.looseObject({ schools: z.array(schoolSchema).default([]) });
export type Me = z.infer<typeof meSchema>;

export const myAssignmentsSchema = z.looseObject({
  scoped: z.boolean().optional(),
  classes: z.array(z.looseObject({ classId: z.string(), subjectIds: z.array(z.string()) })).default([]),
});
export type MyAssignments = z.infer<typeof myAssignmentsSchema>;

export const academicYearSchema = z.looseObject({
  id: z.string(),
  name: z.string(),
  isCurrent: z.boolean().optional(),
  startDate: z.string().nullish(),
  endDate: z.string().nullish(),
});
export type AcademicYear = z.infer<typeof academicYearSchema>;

export const academicTermSchema = z.looseObject({
  id: z.string(),
  name: z.string(),
  startDate: z.string().nullish(),
  endDate: z.string().nullish(),
});
export type AcademicTerm = z.infer<typeof academicTermSchema>;

export const programSchema = z.looseObject({
  id: z.string(),
  name: z.string(),
  blueprint: z
    .looseObject({
      levels: z.array(z.looseObject({ id: z.string(), name: z.string() })).default([]),
      subjects: z.array(z.looseObject({ id: z.string(), name: z.string(), levelIds: z.array(z.string()).default([]) })).default([]),
      gradingScheme: z
        .looseObject({
          type: z.string(),
          categories: z.array(z.looseObject({ key: z.string(), name: z.string() })).default([]),
        })
        .optional(),
    })
    .optional(),
});
export type Program = z.infer<typeof programSchema>;

export const classSchema = z.looseObject({
  id: z.string(),
  name: z.string(),
  programId: z.string().nullish(),
  levelId: z.string().nullish(),
});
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
  markingGuide?: { url: string; fileName: string; contentType: string } | null;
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
  assessment: z.looseObject({ id: z.string(), name: z.string(), maxScore: z.number().nullish() }),
  entries: z
    .array(
      z.looseObject({
        studentId: z.string(),
        firstName: z.string().nullish(),
        lastName: z.string().nullish(),
        marks: z.number().nullable().optional(),
        comment: z.string().nullish(),
      }),
    )
    .default([]),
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
  id: z.string(),
  assessmentId: z.string(),
  studentId: z.string().nullish(),
  workGroupId: z.string().nullish(),
  status: submissionStatusSchema,
  error: z.string().nullish(),
  model: z.string().nullish(),
  createdAt: z.string().optional(),
  updatedAt: z.string(),
});
export type Submission = z.infer<typeof submissionSchema>;

export interface RealtimeHandle {
  runId?: string;
  publicAccessToken?: string;
}

/** A page in upload form: a sample page by URL, or a JPEG data URL. */
export type UploadImage = { url: string } | { data: string; contentType: string };

export const sessionSchema = z
  .looseObject({
    user: z.looseObject({
      id: z.string(),
      name: z.string().nullish(),
      email: z.string().nullish(),
      image: z.string().nullish(),
    }),
    session: z.unknown(),
  })
  .nullable();
export type Session = z.infer<typeof sessionSchema>;
export type SessionUser = NonNullable<Session>['user'];

export const guestRolesSchema = z.looseObject({ roles: z.array(z.string()).optional() }).nullable();
