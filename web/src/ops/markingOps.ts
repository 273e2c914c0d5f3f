/**
 * The marking operations offered to the screens, each with its notices and
 * the re-reads of the lists it changed.
 */
import { type QueryClient, useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { api } from '../api';
import { reread } from '../lib/reread';
import { keys } from '../domain/queryKeys';
import { useSchools } from './schools';
import { startMany, startedNotice, stopMany, stoppedNotice } from '../domain/batch';
import { failed, ok, reported } from './notices';

export function markingOps(client: QueryClient, schoolId: string | null) {
  const rereadPapers = (assessmentIds: Iterable<string>) => {
    for (const id of new Set(assessmentIds)) void reread(client, { queryKey: keys.submissions(schoolId, id) });
  };
  // A started paper gets a new run; a handle kept from its previous run would
  // have its live view follow a run that has already finished.
  const rereadHandles = (submissionIds: Iterable<string>) => {
    for (const id of new Set(submissionIds)) void reread(client, { queryKey: keys.realtime(schoolId, id) });
  };
  const single = async (
    run: () => Promise<unknown>,
    paper: { id: string; assessmentId: string },
    success: string,
    failure: string,
    rereadHandle: boolean,
  ): Promise<boolean> => {
    if (!(await reported(run, success, failure))) return false;
    rereadPapers([paper.assessmentId]);
    if (rereadHandle) rereadHandles([paper.id]);
    return true;
  };
  return {
    reread: rereadPapers,
    start: (paper: { id: string; assessmentId: string }) =>
      single(() => api.gradewise.start(paper.id), paper, 'Marking started.', "Couldn't start marking.", true),
    remark: (paper: { id: string; assessmentId: string }) =>
      single(() => api.gradewise.remark(paper.id), paper, 'Re-marking started.', "Couldn't re-mark this paper.", true),
    stop: (paper: { id: string; assessmentId: string }) =>
      single(() => api.gradewise.cancel(paper.id), paper, 'Marking stopped.', "Couldn't stop the marking.", false),
    startMany: async (papers: readonly { id: string; assessmentId: string }[]): Promise<boolean> => {
      try {
        const n = await startMany(
          papers.map((p) => p.id),
          (ids) => api.gradewise.startBatch(ids),
        );
        ok(startedNotice(n));
        return true;
      } catch (error) {
        failed(error, "Couldn't start marking.");
        return false;
      } finally {
        // Also after a failure: the chunks before the failing one did start.
        rereadPapers(papers.map((p) => p.assessmentId));
        rereadHandles(papers.map((p) => p.id));
      }
    },
    stopMany: async (papers: readonly { id: string; assessmentId: string }[]) => {
      const n = await stopMany(
        papers.map((p) => p.id),
        (id) => api.gradewise.cancel(id),
      );
      ok(stoppedNotice(n));
      rereadPapers(papers.map((p) => p.assessmentId));
    },
  };
}

export type MarkingOps = ReturnType<typeof markingOps>;

export function useMarkingOps(): MarkingOps {
  const client = useQueryClient();
  const { schoolId } = useSchools();
  return useMemo(() => markingOps(client, schoolId), [client, schoolId]);
}
