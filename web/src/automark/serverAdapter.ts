/**
 * The scan session pipeline's server and cache, over the API client and the
 * query cache.
 */
import type { QueryClient } from '@tanstack/react-query';
import type { Resources } from '../api/resources';
import { keys } from '../domain/queryKeys';
import { reread } from '../lib/reread';
import type { IdentifyResult } from './session';
import type { SessionCache, SessionServer } from './sessionServer';

export function apiSessionServer(api: Resources): SessionServer {
  return {
    async identify(body) {
      const r = await api.gradewise.identify(body);
      const result: IdentifyResult = {
        studentId: r.studentId,
        confidence: r.confidence,
        extractedName: r.extractedName,
        extractedCode: r.extractedCode,
      };
      if (r.proposedMembers) result.proposedMembers = r.proposedMembers;
      return result;
    },
    async create(body) {
      return (await api.gradewise.create(body)).submission.id;
    },
    async addImages(id, images) {
      await api.gradewise.images(id, images);
    },
    async startBatch(ids) {
      await api.gradewise.startBatch(ids);
    },
    async keepUnassigned(body) {
      return api.gradewise.keepUnassigned(body);
    },
    async papers(assessmentId) {
      return (await api.gradewise.list({ assessmentId })).map((p) => ({
        id: p.id,
        studentId: p.studentId ?? null,
        workGroupId: p.workGroupId ?? null,
        images: p.images?.length ?? 0,
      }));
    },
    async unassigned(assessmentId) {
      return api.gradewise.unassigned(assessmentId);
    },
  };
}

export function querySessionCache(client: QueryClient, schoolId: () => string | null): SessionCache {
  return {
    unassignedKept(paper) {
      client.setQueryData<unknown[]>(keys.unassigned(schoolId(), paper.assessmentId), (list) => [
        ...(list ?? []),
        paper,
      ]);
    },
    rereadUnassigned(assessmentId) {
      void reread(client, { queryKey: keys.unassigned(schoolId(), assessmentId) });
    },
    rereadSubmissions(assessmentIds) {
      for (const id of new Set(assessmentIds)) void reread(client, { queryKey: keys.submissions(schoolId(), id) });
    },
    rereadLive(submissionIds) {
      for (const id of new Set(submissionIds)) void reread(client, { queryKey: keys.realtime(schoolId(), id) });
    },
  };
}
