/**
 * Resource groups of the API client: one typed operation per server endpoint
 * the screens call. Every answer a screen reads is checked with zod here, at
 * the boundary, so a malformed answer fails as one error instead of deep in a
 * view, and a list leaves out only the records it cannot read; answers no
 * screen reads are not parsed. Endpoints join this table when a screen first
 * calls them.
 */
import { z } from 'zod/mini';
import type { ApiClient, CallOptions, CallRequest } from './client';
import { BrightfoldApiError } from './errors';
import {
  type AcademicTerm,
  type AcademicYear,
  type Assessment,
  type AssessmentChanges,
  type AssessmentFieldsIn,
  type AssessmentProgress,
  type AssessmentScores,
  type Identified,
  type Insights,
  type Me,
  type MyAssignments,
  type Paged,
  type Program,
  type RealtimeHandle,
  type RevisePatch,
  type SchoolClass,
  type Submission,
  type UnassignedPaper,
  type UploadImage,
  type WorkGroup,
  academicTermSchema,
  academicYearSchema,
  assessmentSchema,
  classSchema,
  createdPaperSchema,
  identifiedSchema,
  locatedSchema,
  insightsSchema,
  listOf,
  meSchema,
  myAssignmentsSchema,
  pagedSchema,
  programSchema,
  progressSchema,
  realtimeHandleSchema,
  scoresSchema,
  startedSchema,
  submissionSchema,
  unassignedPaperSchema,
  workGroupSchema,
} from './types';

/** The answer in the shape `schema` describes, or the one error for an answer the client cannot use. */
function checked<S extends z.ZodMiniType>(schema: S, value: unknown): z.infer<S> {
  const parsed = schema.safeParse(value);
  if (parsed.success) return parsed.data;
  console.error('[gradewise] unexpected server answer', parsed.error);
  throw BrightfoldApiError.invalidResponse();
}

/** A list endpoint answers with a paged envelope or, from some servers, a bare array. */
const submissionListSchema = z.union([listOf(submissionSchema), z.looseObject({ data: listOf(submissionSchema) })]);

const joinIds = (ids: readonly string[] | undefined): string | undefined =>
  ids && ids.length > 0 ? ids.join(',') : undefined;

export interface AssessmentListQuery {
  sort?: 'recent';
  academicYearId?: string | null;
  classId?: string | null;
  subjectIds?: string[];
  q?: string | null;
  limit?: number;
  offset?: number;
}

export interface NewPaper {
  assessmentId: string;
  studentId?: string;
  workGroupId?: string;
  images: UploadImage[];
  draft: true;
}

export type WorkGroupChange =
  | { name: string }
  | { studentIds: string[]; keepSubmissionId: string }
  | { studentIds: string[]; removedScores: 'keep' | 'clear' }
  | { studentIds: string[] };

export interface MemberAdjustment {
  adjustment: number | null;
  reason: string | null;
}

export interface IdentifyRequest {
  assessmentId: string;
  image: UploadImage;
  /** The page's crop around where the expected paper asks for the name. */
  focus?: UploadImage;
}

export interface KeepUnassignedRequest {
  assessmentId: string;
  images: UploadImage[];
  readName: string | null;
  readCode: string | null;
  suggestedStudentId: string | null;
}

export function createResources(client: ApiClient) {
  const call = client.call.bind(client);
  const read = async <S extends z.ZodMiniType>(schema: S, request: CallRequest): Promise<z.infer<S>> =>
    checked(schema, await call(request));
  /** For endpoints whose answer no screen reads. */
  const send = async (request: CallRequest): Promise<void> => {
    await call(request);
  };
  return {
    me: {
      get: (o?: CallOptions): Promise<Me> => read(meSchema, { method: 'GET', path: '/me', ...o }),
      assignments: (o?: CallOptions): Promise<MyAssignments> =>
        read(myAssignmentsSchema, { method: 'GET', path: '/me/assignments', ...o }),
    },
    academic: {
      years: {
        list: (o?: CallOptions): Promise<Paged<AcademicYear>> =>
          read(pagedSchema(academicYearSchema), {
            method: 'GET',
            path: '/academic/years',
            query: { limit: 100 },
            ...o,
          }),
        terms: {
          list: (yearId: string, programId: string | null | undefined, o?: CallOptions): Promise<Paged<AcademicTerm>> =>
            read(pagedSchema(academicTermSchema), {
              method: 'GET',
              path: '/academic/years/{id}/terms',
              params: { id: yearId },
              query: { programId, limit: 100 },
              ...o,
            }),
        },
      },
    },
    programs: {
      list: (o?: CallOptions): Promise<Paged<Program>> =>
        read(pagedSchema(programSchema), { method: 'GET', path: '/programs', query: { limit: 100 }, ...o }),
    },
    classes: {
      list: (academicYearId: string | null | undefined, o?: CallOptions): Promise<Paged<SchoolClass>> =>
        read(pagedSchema(classSchema), {
          method: 'GET',
          path: '/classes',
          query: { academicYearId, limit: 100 },
          ...o,
        }),
    },
    assessments: {
      list: (query: AssessmentListQuery, o?: CallOptions): Promise<Paged<Assessment>> =>
        read(pagedSchema(assessmentSchema), {
          method: 'GET',
          path: '/assessments',
          query: {
            sort: query.sort,
            academicYearId: query.academicYearId,
            classId: query.classId,
            subjectIds: joinIds(query.subjectIds),
            q: query.q || undefined,
            limit: query.limit,
            offset: query.offset,
          },
          ...o,
        }),
      get: (id: string, o?: CallOptions): Promise<Assessment> =>
        read(assessmentSchema, { method: 'GET', path: '/assessments/{id}', params: { id }, ...o }),
      create: (body: AssessmentFieldsIn & { id: string; classId: string }, o?: CallOptions): Promise<Assessment> =>
        read(assessmentSchema, { method: 'POST', path: '/assessments', body, ...o }),
      createForClasses: (
        body: AssessmentFieldsIn & { classIds: string[]; ids: string[]; groupId: string },
        o?: CallOptions,
      ): Promise<Assessment[]> =>
        read(z.array(assessmentSchema), { method: 'POST', path: '/assessments/group', body, ...o }),
      update: (id: string, changes: AssessmentChanges, o?: CallOptions): Promise<Assessment> =>
        read(assessmentSchema, { method: 'PATCH', path: '/assessments/{id}', params: { id }, body: changes, ...o }),
      delete: (id: string, o?: CallOptions) =>
        send({ method: 'DELETE', path: '/assessments/{id}', params: { id }, ...o }),
      addClasses: (id: string, classIds: string[], o?: CallOptions): Promise<Assessment> =>
        read(assessmentSchema, {
          method: 'POST',
          path: '/assessments/{id}/classes',
          params: { id },
          body: { classIds },
          ...o,
        }),
      progress: (ids: string[], o?: CallOptions): Promise<AssessmentProgress[]> =>
        read(listOf(progressSchema), {
          method: 'GET',
          path: '/assessments/progress',
          query: { ids: joinIds(ids) },
          ...o,
        }),
      scores: {
        list: (id: string, o?: CallOptions): Promise<AssessmentScores> =>
          read(scoresSchema, { method: 'GET', path: '/assessments/{id}/scores', params: { id }, ...o }),
      },
      workGroups: {
        list: (id: string, o?: CallOptions): Promise<WorkGroup[]> =>
          read(z.array(workGroupSchema), {
            method: 'GET',
            path: '/assessments/{id}/work-groups',
            params: { id },
            ...o,
          }),
        create: (id: string, studentIds: string[], o?: CallOptions): Promise<WorkGroup> =>
          read(workGroupSchema, {
            method: 'POST',
            path: '/assessments/{id}/work-groups',
            params: { id },
            body: { studentIds },
            ...o,
          }),
        update: (id: string, workGroupId: string, body: WorkGroupChange, o?: CallOptions): Promise<WorkGroup> =>
          read(workGroupSchema, {
            method: 'PATCH',
            path: '/assessments/{id}/work-groups/{workGroupId}',
            params: { id, workGroupId },
            body,
            ...o,
          }),
        autoSplit: (
          id: string,
          body: { size: number; order: 'random' | 'alphabetical' },
          o?: CallOptions,
        ): Promise<WorkGroup[]> =>
          read(z.array(workGroupSchema), {
            method: 'POST',
            path: '/assessments/{id}/work-groups/auto-split',
            params: { id },
            body,
            ...o,
          }),
        remove: (id: string, workGroupId: string, o?: CallOptions) =>
          send({
            method: 'DELETE',
            path: '/assessments/{id}/work-groups/{workGroupId}',
            params: { id, workGroupId },
            ...o,
          }),
        adjust: (id: string, workGroupId: string, studentId: string, body: MemberAdjustment, o?: CallOptions) =>
          send({
            method: 'PUT',
            path: '/assessments/{id}/work-groups/{workGroupId}/members/{studentId}/adjustment',
            params: { id, workGroupId, studentId },
            body,
            ...o,
          }),
      },
    },
    gradewise: {
      list: async (query: { assessmentId?: string; limit?: number }, o?: CallOptions): Promise<Submission[]> => {
        const answer = await read(submissionListSchema, {
          method: 'GET',
          path: '/gradewise',
          query: { ...query },
          ...o,
        });
        return Array.isArray(answer) ? answer : answer.data;
      },
      create: (body: NewPaper, o?: CallOptions): Promise<{ submission: Submission }> =>
        read(createdPaperSchema, { method: 'POST', path: '/gradewise', body, ...o }),
      images: (id: string, images: UploadImage[], o?: CallOptions) =>
        send({ method: 'POST', path: '/gradewise/{id}/images', params: { id }, body: { images }, ...o }),
      start: (id: string, o?: CallOptions) =>
        send({ method: 'POST', path: '/gradewise/{id}/start', params: { id }, ...o }),
      startBatch: (ids: string[], o?: CallOptions): Promise<{ items: unknown[] }> =>
        read(startedSchema, { method: 'POST', path: '/gradewise/start-batch', body: { ids }, ...o }),
      cancel: (id: string, o?: CallOptions) =>
        send({ method: 'POST', path: '/gradewise/{id}/cancel', params: { id }, ...o }),
      remark: (id: string, o?: CallOptions) =>
        send({ method: 'POST', path: '/gradewise/{id}/remark', params: { id }, ...o }),
      realtime: (id: string, o?: CallOptions): Promise<RealtimeHandle> =>
        read(realtimeHandleSchema, { method: 'GET', path: '/gradewise/{id}/realtime', params: { id }, ...o }),
      identify: (body: IdentifyRequest, o?: CallOptions): Promise<Identified> =>
        read(identifiedSchema, { method: 'POST', path: '/gradewise/identify', body, ...o }),
      revise: (id: string, patch: RevisePatch, o?: CallOptions): Promise<Submission> =>
        read(submissionSchema, { method: 'PATCH', path: '/gradewise/{id}', params: { id }, body: patch, ...o }),
      reposition: (id: string, page: number, o?: CallOptions): Promise<Submission> =>
        read(submissionSchema, {
          method: 'POST',
          path: '/gradewise/{id}/positions',
          params: { id },
          body: { page },
          ...o,
        }),
      apply: (id: string, body: { comment?: string }, o?: CallOptions) =>
        send({ method: 'POST', path: '/gradewise/{id}/apply', params: { id }, body, ...o }),
      removeImages: (id: string, imageIds: string[], o?: CallOptions) =>
        send({ method: 'DELETE', path: '/gradewise/{id}/images', params: { id }, body: { imageIds }, ...o }),
      remove: (id: string, o?: CallOptions) =>
        send({ method: 'DELETE', path: '/gradewise/{id}', params: { id }, ...o }),
      unassigned: (assessmentId: string, o?: CallOptions): Promise<UnassignedPaper[]> =>
        read(listOf(unassignedPaperSchema), {
          method: 'GET',
          path: '/gradewise/unassigned',
          query: { assessmentId },
          ...o,
        }),
      keepUnassigned: (body: KeepUnassignedRequest, o?: CallOptions): Promise<UnassignedPaper> =>
        read(unassignedPaperSchema, { method: 'POST', path: '/gradewise/unassigned', body, ...o }),
      /** With `unmarkedOnly` the server refuses a pupil who already has a marked paper. */
      assignUnassigned: (
        paperId: string,
        body: { studentId: string; unmarkedOnly?: true },
        o?: CallOptions,
      ): Promise<Submission> =>
        read(submissionSchema, {
          method: 'POST',
          path: '/gradewise/unassigned/{id}/assign',
          params: { id: paperId },
          body,
          ...o,
        }),
      /** The pupil the server reads the paper as, or null. */
      locateUnassigned: async (paperId: string, o?: CallOptions): Promise<string | null> => {
        const found = await read(locatedSchema, {
          method: 'POST',
          path: '/gradewise/unassigned/{id}/locate',
          params: { id: paperId },
          ...o,
        });
        return found?.studentId ?? null;
      },
      removeUnassigned: (paperId: string, o?: CallOptions) =>
        send({ method: 'DELETE', path: '/gradewise/unassigned/{id}', params: { id: paperId }, ...o }),
      insights: (assessmentId: string, o?: CallOptions): Promise<Insights> =>
        read(insightsSchema, {
          method: 'GET',
          path: '/gradewise/insights/{assessmentId}',
          params: { assessmentId },
          ...o,
        }),
      /** Asks for the class analysis; the answer is the insights with the analysis under way. */
      generateInsights: (assessmentId: string, o?: CallOptions): Promise<Insights> =>
        read(insightsSchema, {
          method: 'POST',
          path: '/gradewise/insights/{assessmentId}',
          params: { assessmentId },
          ...o,
        }),
    },
  };
}

export type Resources = ReturnType<typeof createResources>;
