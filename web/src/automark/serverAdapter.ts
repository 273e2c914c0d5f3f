/**
 * The scan session pipeline's server and cache, over the API client and the
 * query cache. Answers the pipeline relies on are checked here.
 */
import type { QueryClient } from '@tanstack/react-query';
import { z } from 'zod/mini';
import { BrightfoldApiError } from '../api/errors';
import type { Resources } from '../api/resources';
import { reread } from '../lib/reread';
import type { IdentifyResult } from './session';
import type { SessionCache, SessionServer, UnassignedPaper } from './sessionServer';

const identifySchema = z.looseObject({
  studentId: z._default(z.nullable(z.string()), null),
  confidence: z._default(z.number(), 0),
  extractedName: z._default(z.nullable(z.string()), ''),
  extractedCode: z._default(z.nullable(z.string()), ''),
  proposedMembers: z.optional(z.array(z.string())),
});

const createdSchema = z.looseObject({ submission: z.looseObject({ id: z.string() }) });
const unassignedSchema = z.looseObject({ id: z.string(), assessmentId: z.string() });

function checked<S extends z.ZodMiniType>(schema: S, value: unknown): z.infer<S> {
  const parsed = schema.safeParse(value);
  if (parsed.success) return parsed.data;
  throw new BrightfoldApiError({
    status: 200,
    type: 'internal',
    code: 'invalid_response',
    message: 'Something went wrong on our side. Please try again in a moment.',
  });
}

export function apiSessionServer(api: Resources): SessionServer {
  return {
    async identify(body) {
      const r = checked(identifySchema, await api.gradewise.identify(body));
      const result: IdentifyResult = {
        studentId: r.studentId,
        confidence: r.confidence,
        extractedName: r.extractedName ?? '',
        extractedCode: r.extractedCode ?? '',
      };
      if (r.proposedMembers) result.proposedMembers = r.proposedMembers;
      return result;
    },
    async create(body) {
      return checked(createdSchema, await api.gradewise.create(body)).submission.id;
    },
    async addImages(id, images) {
      await api.gradewise.images(id, images);
    },
    async startBatch(ids) {
      await api.gradewise.startBatch(ids);
    },
    async keepUnassigned(body) {
      return checked(unassignedSchema, await api.gradewise.keepUnassigned(body)) as UnassignedPaper;
    },
  };
}

const unassignedKey = (school: string | null, copy: string) => ['gradewise', school, 'unassigned', copy] as const;
const submissionsKey = (school: string | null, copy: string) => ['gradewise', school, 'assessment', copy] as const;
const realtimeKey = (school: string | null, id: string) => ['gradewise', school, 'realtime', id] as const;

export function querySessionCache(client: QueryClient, schoolId: () => string | null): SessionCache {
  return {
    unassignedKept(paper) {
      client.setQueryData<unknown[]>(unassignedKey(schoolId(), paper.assessmentId), (list) => [...(list ?? []), paper]);
    },
    rereadUnassigned(assessmentId) {
      void reread(client, { queryKey: unassignedKey(schoolId(), assessmentId) });
    },
    rereadSubmissions(assessmentIds) {
      for (const id of new Set(assessmentIds)) void reread(client, { queryKey: submissionsKey(schoolId(), id) });
    },
    rereadLive(submissionIds) {
      for (const id of new Set(submissionIds)) void reread(client, { queryKey: realtimeKey(schoolId(), id) });
    },
  };
}
