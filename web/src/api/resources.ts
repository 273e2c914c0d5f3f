/**
 * Resource groups of the API client: one typed operation per server endpoint
 * the screens call. Answers the screens rely on are checked with zod here, at
 * the boundary, so a malformed answer fails as one error instead of deep in a view.
 */
import type { z } from 'zod/mini';
import type { ApiClient, CallOptions } from './client';
import { BrightfoldApiError } from './errors';
import {
  type AcademicTerm,
  type AcademicYear,
  type Assessment,
  type AssessmentChanges,
  type AssessmentFieldsIn,
  type AssessmentProgress,
  type AssessmentScores,
  type Me,
  type MyAssignments,
  type Paged,
  type Program,
  type RealtimeHandle,
  type SchoolClass,
  type Submission,
  type UploadImage,
  type WorkGroup,
  academicTermSchema,
  academicYearSchema,
  classSchema,
  meSchema,
  myAssignmentsSchema,
  pagedSchema,
  programSchema,
  scoresSchema,
  submissionSchema,
} from './types';

function checked<S extends z.ZodMiniType>(schema: S, value: unknown): z.infer<S> {
  const parsed = schema.safeParse(value);
  if (parsed.success) return parsed.data;
  console.error('[gradewise] unexpected server answer', parsed.error);
  throw new BrightfoldApiError({
    status: 200,
    type: 'internal',
    code: 'invalid_response',
    message: 'Something went wrong on our side. Please try again in a moment.',
  });
}

/** A list endpoint answers with a paged envelope or, from some servers, a bare array. */
function asList<T>(value: unknown): T[] {
  if (Array.isArray(value)) return value as T[];
  if (value && typeof value === 'object' && Array.isArray((value as { data?: unknown }).data)) {
    return (value as { data: T[] }).data;
  }
  return [];
}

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

export function createResources(client: ApiClient) {
  const call = client.call.bind(client);
  return {
    me: {
      get: async (o?: CallOptions): Promise<Me> => checked(meSchema, await call({ method: 'GET', path: '/me', ...o })),
      assignments: async (o?: CallOptions): Promise<MyAssignments> =>
        checked(myAssignmentsSchema, await call({ method: 'GET', path: '/me/assignments', ...o })),
    },
    academic: {
      years: {
        list: async (o?: CallOptions): Promise<Paged<AcademicYear>> =>
          checked(
            pagedSchema(academicYearSchema),
            await call({ method: 'GET', path: '/academic/years', query: { limit: 100 }, ...o }),
          ),
        terms: {
          list: async (yearId: string, programId: string | null | undefined, o?: CallOptions): Promise<Paged<AcademicTerm>> =>
            checked(
              pagedSchema(academicTermSchema),
              await call({
                method: 'GET',
                path: '/academic/years/{id}/terms',
                params: { id: yearId },
                query: { programId, limit: 100 },
                ...o,
              }),
            ),
        },
      },
    },
    programs: {
      list: async (o?: CallOptions): Promise<Paged<Program>> =>
        checked(pagedSchema(programSchema), await call({ method: 'GET', path: '/programs', query: { limit: 100 }, ...o })),
    },
    classes: {
      list: async (academicYearId: string | null | undefined, o?: CallOptions): Promise<Paged<SchoolClass>> =>
        checked(
          pagedSchema(classSchema),
          await call({ method: 'GET', path: '/classes', query: { academicYearId, limit: 100 }, ...o }),
        ),
    },
    assessments: {
      list: (query: AssessmentListQuery, o?: CallOptions) =>
        call<Paged<Assessment>>({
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
      get: (id: string, o?: CallOptions) => call<Assessment>({ method: 'GET', path: '/assessments/{id}', params: { id }, ...o }),
      create: (body: AssessmentFieldsIn & { id: string; classId: string }, o?: CallOptions) =>
        call<Assessment>({ method: 'POST', path: '/assessments', body, ...o }),
      createForClasses: (
        body: AssessmentFieldsIn & { classIds: string[]; ids: string[]; groupId: string },
        o?: CallOptions,
      ) => call<Assessment[]>({ method: 'POST', path: '/assessments/group', body, ...o }),
      update: (id: string, changes: AssessmentChanges, o?: CallOptions) =>
        call<Assessment>({ method: 'PATCH', path: '/assessments/{id}', params: { id }, body: changes, ...o }),
      delete: (id: string, o?: CallOptions) =>
        call<void>({ method: 'DELETE', path: '/assessments/{id}', params: { id }, ...o }),
      addClasses: (id: string, classIds: string[], o?: CallOptions) =>
        call<Assessment>({ method: 'POST', path: '/assessments/{id}/classes', params: { id }, body: { classIds }, ...o }),
      progress: (ids: string[], o?: CallOptions) =>
        call<AssessmentProgress[]>({ method: 'GET', path: '/assessments/progress', query: { ids: joinIds(ids) }, ...o }),
      scores: {
        list: async (id: string, o?: CallOptions): Promise<AssessmentScores> =>
          checked(scoresSchema, await call({ method: 'GET', path: '/assessments/{id}/scores', params: { id }, ...o })),
      },
      workGroups: {
        list: (id: string, o?: CallOptions) =>
          call<WorkGroup[]>({ method: 'GET', path: '/assessments/{id}/work-groups', params: { id }, ...o }),
        create: (id: string, studentIds: string[], o?: CallOptions) =>
          call<WorkGroup>({ method: 'POST', path: '/assessments/{id}/work-groups', params: { id }, body: { studentIds }, ...o }),
        update: (
          id: string,
          workGroupId: string,
          body:
            | { name: string }
            | { studentIds: string[]; keepSubmissionId: string }
            | { studentIds: string[]; removedScores: 'keep' | 'clear' }
            | { studentIds: string[] },
          o?: CallOptions,
        ) =>
          call<WorkGroup>({
            method: 'PATCH',
            path: '/assessments/{id}/work-groups/{workGroupId}',
            params: { id, workGroupId },
            body,
            ...o,
          }),
        autoSplit: (id: string, body: { size: number; order: 'random' | 'alphabetical' }, o?: CallOptions) =>
          call<WorkGroup[]>({ method: 'POST', path: '/assessments/{id}/work-groups/auto-split', params: { id }, body, ...o }),
        remove: (id: string, workGroupId: string, o?: CallOptions) =>
          call<void>({
            method: 'DELETE',
            path: '/assessments/{id}/work-groups/{workGroupId}',
            params: { id, workGroupId },
            ...o,
          }),
        adjust: (
          id: string,
          workGroupId: string,
          studentId: string,
          body: { adjustment: number | null; reason: string | null },
          o?: CallOptions,
        ) =>
          call<void>({
            method: 'PUT',
            path: '/assessments/{id}/work-groups/{workGroupId}/members/{studentId}/adjustment',
            params: { id, workGroupId, studentId },
            body,
            ...o,
          }),
      },
    },
    gradewise: {
      list: async (query: { assessmentId?: string; limit?: number }, o?: CallOptions): Promise<Submission[]> =>
        asList<unknown>(await call({ method: 'GET', path: '/gradewise', query: { ...query }, ...o })).map((s) =>
          checked(submissionSchema, s),
        ),
      create: (
        body: { assessmentId: string; studentId?: string; workGroupId?: string; images: UploadImage[]; draft: true },
        o?: CallOptions,
      ) => call<{ submission: Submission }>({ method: 'POST', path: '/gradewise', body, ...o }),
      images: (id: string, images: UploadImage[], o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/{id}/images', params: { id }, body: { images }, ...o }),
      removeImages: (id: string, body: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'DELETE', path: '/gradewise/{id}/images', params: { id }, body, ...o }),
      remove: (id: string, o?: CallOptions) => call<void>({ method: 'DELETE', path: '/gradewise/{id}', params: { id }, ...o }),
      identify: (body: unknown, o?: CallOptions) => call<unknown>({ method: 'POST', path: '/gradewise/identify', body, ...o }),
      start: (id: string, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/{id}/start', params: { id }, ...o }),
      startBatch: (ids: string[], o?: CallOptions) =>
        call<{ items: unknown[] }>({ method: 'POST', path: '/gradewise/start-batch', body: { ids }, ...o }),
      cancel: (id: string, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/{id}/cancel', params: { id }, ...o }),
      remark: (id: string, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/{id}/remark', params: { id }, ...o }),
      realtime: (id: string, o?: CallOptions) =>
        call<RealtimeHandle>({ method: 'GET', path: '/gradewise/{id}/realtime', params: { id }, ...o }),
      revise: (id: string, body: unknown, o?: CallOptions) =>
        call<Submission>({ method: 'PATCH', path: '/gradewise/{id}', params: { id }, body, ...o }),
      reposition: (id: string, body: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/{id}/positions', params: { id }, body, ...o }),
      apply: (id: string, body?: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/{id}/apply', params: { id }, body, ...o }),
      insights: (assessmentId: string, o?: CallOptions) =>
        call<unknown>({ method: 'GET', path: '/gradewise/insights/{assessmentId}', params: { assessmentId }, ...o }),
      generateInsights: (assessmentId: string, body?: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/insights/{assessmentId}', params: { assessmentId }, body, ...o }),
      unassigned: (assessmentId: string, o?: CallOptions) =>
        call<unknown>({ method: 'GET', path: '/gradewise/unassigned', query: { assessmentId }, ...o }),
      keepUnassigned: (body: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/unassigned', body, ...o }),
      assignUnassigned: (paperId: string, body: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/unassigned/{paperId}/assign', params: { paperId }, body, ...o }),
      locateUnassigned: (paperId: string, body: unknown, o?: CallOptions) =>
        call<unknown>({ method: 'POST', path: '/gradewise/unassigned/{paperId}/locate', params: { paperId }, body, ...o }),
      removeUnassigned: (paperId: string, o?: CallOptions) =>
        call<void>({ method: 'DELETE', path: '/gradewise/unassigned/{paperId}', params: { paperId }, ...o }),
    },
  };
}

export type Resources = ReturnType<typeof createResources>;
