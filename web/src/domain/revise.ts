/**
 * Changing a marked paper: points, feedback, where its marks sit, and having
 * a page's marks placed again. A change shows in the cached paper at once
 * and is undone when the server refuses it; the server's paper then replaces
 * the local one, keeping the display URLs of pages already shown so that no
 * page image loads again.
 */
import { notifications } from '@mantine/notifications';
import { type QueryClient, useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { api, messageWithFallback } from '../api';
import type { RevisePatch, Submission } from '../api/types';
import { reread } from '../lib/reread';
import { round2 } from './paper';
import { keys } from './queryKeys';
import { useSchools } from './schools';

/** Marks can be changed on a paper of page images that has been marked question by question. */
export function reviewable(paper: Pick<Submission, 'source' | 'status' | 'questions'> | null | undefined): boolean {
  if (!paper) return false;
  return paper.source === 'images' && (paper.status === 'graded' || paper.status === 'applied') && (paper.questions?.length ?? 0) > 0;
}

/**
 * The paper as it will be once the server has taken `patch`. A question
 * patch whose index and label no longer match (the list changed meanwhile)
 * is left to the server to refuse.
 */
export function patchPaper(paper: Submission, patch: RevisePatch): Submission {
  const questions = [...(paper.questions ?? [])];
  for (const change of patch.questions) {
    const q = questions[change.index];
    if (!q || q.label !== change.label) continue;
    const next = { ...q };
    if (change.pointsEarned !== undefined) {
      const value = round2(Math.min(change.pointsEarned, q.pointsPossible ?? change.pointsEarned));
      const ai = q.aiPointsEarned ?? q.pointsEarned ?? null;
      next.pointsEarned = value;
      next.aiPointsEarned = ai === value ? null : ai;
    }
    if (change.feedback !== undefined) next.feedback = change.feedback;
    if (change.marker !== undefined) {
      const old = q.marker?.scale;
      next.marker =
        change.marker === null ? null : { ...change.marker, ...(change.marker.scale === undefined && typeof old === 'number' ? { scale: old } : {}) };
    }
    questions[change.index] = next;
  }
  const total = round2(questions.reduce((t, q) => t + (q.pointsEarned ?? 0), 0));
  const next: Submission = { ...paper, questions, totalEarned: total };
  if (paper.status === 'applied') next.appliedMarks = total;
  if (patch.groupMarkers) {
    const groups = { ...(paper.layout?.groups ?? {}) };
    for (const [key, spot] of Object.entries(patch.groupMarkers)) {
      if (spot === null) delete groups[key];
      else groups[key] = spot;
    }
    next.layout = { ...paper.layout, groups };
  }
  return next;
}

/** The server's paper, with the display URLs of the pages the screen already shows. */
export function keepImageUrls(saved: Submission, shown: Submission | undefined): Submission {
  const urls = new Map((shown?.images ?? []).map((img) => [img.id, img.url]));
  if (!saved.images || urls.size === 0) return saved;
  return { ...saved, images: saved.images.map((img) => ({ ...img, url: urls.get(img.id) ?? img.url })) };
}

export function reviseOps(client: QueryClient, schoolId: string | null) {
  const listKey = (paper: Submission) => keys.submissions(schoolId, paper.assessmentId);
  const replace = (paper: Submission, change: (p: Submission) => Submission) =>
    client.setQueryData<Submission[]>(listKey(paper), (list) => list?.map((p) => (p.id === paper.id ? change(p) : p)));
  const showSaved = (saved: Submission) => replace(saved, (shown) => keepImageUrls(saved, shown));

  return {
    /** Answers whether the server took the change; a refusal has been told to the teacher and undone. */
    revise: async (paper: Submission, patch: RevisePatch): Promise<boolean> => {
      // A read under way was sent before this change and would undo it when it lands.
      await client.cancelQueries({ queryKey: listKey(paper) });
      const kept = client.getQueryData<Submission[]>(listKey(paper));
      replace(paper, (p) => patchPaper(p, patch));
      let saved: Submission;
      try {
        saved = await api.gradewise.revise(paper.id, patch);
      } catch (error) {
        client.setQueryData(listKey(paper), kept);
        notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't save that change.") });
        return false;
      }
      showSaved(saved);
      if (patch.questions.some((q) => q.pointsEarned !== undefined)) {
        void reread(client, { queryKey: keys.scores(schoolId, paper.assessmentId) });
      }
      return true;
    },
    /** The server places the marks of one page again. */
    reposition: async (paper: Submission, page: number): Promise<boolean> => {
      let saved: Submission;
      try {
        saved = await api.gradewise.reposition(paper.id, page);
      } catch (error) {
        notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't re-place the marks.") });
        return false;
      }
      await client.cancelQueries({ queryKey: listKey(paper) });
      showSaved(saved);
      notifications.show({ color: 'green', message: `Marks re-placed on page ${page}.` });
      return true;
    },
  };
}

export type ReviseOps = ReturnType<typeof reviseOps>;

export function useReviseOps(): ReviseOps {
  const client = useQueryClient();
  const { schoolId } = useSchools();
  return useMemo(() => reviseOps(client, schoolId), [client, schoolId]);
}
