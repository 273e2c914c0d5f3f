/**
 * The teacher's operations on a marked paper: changes to its marks shown at
 * once in the cached list of the copy's papers and put back when the server
 * refuses them, having a page's marks placed again, sending its marks to the
 * gradebook, and removing pages or the whole paper. Each shows its notice and re-reads the lists it changed.
 */
import { type QueryClient, useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { api } from '../api';
import type { RevisePatch, Submission } from '../api/types';
import { changeCached } from '../lib/optimistic';
import { reread } from '../lib/reread';
import type { PaperRecord } from '../domain/paper';
import { round2 } from '../domain/score';
import { keys } from '../domain/queryKeys';
import { changesPoints, revisedPaper, withKnownImages } from '../domain/revise';
import { useSchools } from './schools';
import { noteRevise } from './teacherChanges';
import { failed, ok, reported } from './notices';

/** The paper an operation is for, and the copy whose list holds it. */
export interface PaperRef {
  id: string;
  assessmentId: string;
}

/** A question as a change names it. */
export interface QuestionRef {
  index: number;
  label: string;
}

export type PointsOutcome =
  { kind: 'unchanged' } | { kind: 'failed' } | { kind: 'saved'; previous: number; value: number };

export const removedPagesNotice = (n: number): string => (n === 1 ? 'Page removed.' : `${n} pages removed.`);

export function reviewOps(client: QueryClient, schoolId: string | null) {
  const papersKey = (paper: PaperRef) => keys.submissions(schoolId, paper.assessmentId);
  const rereadPapers = (paper: PaperRef) => void reread(client, { queryKey: papersKey(paper) });
  const rereadScores = (paper: PaperRef) =>
    void reread(client, { queryKey: keys.scores(schoolId, paper.assessmentId) });
  const replace = (paper: PaperRef, next: (p: Submission) => Submission) =>
    client.setQueryData<Submission[]>(papersKey(paper), (list) => list?.map((p) => (p.id === paper.id ? next(p) : p)));
  const current = (paper: PaperRef): PaperRecord | undefined =>
    client.getQueryData<Submission[]>(papersKey(paper))?.find((p) => p.id === paper.id);

  /**
   * The server's copy of a changed paper in place of the local one. A read
   * that set out while the change was on its way may answer with the paper
   * as it was, so it is dropped and the list read again.
   */
  const takeSaved = (paper: PaperRef, saved: Submission) => {
    const overtaken = client.isFetching({ queryKey: papersKey(paper) }) > 0;
    replace(paper, (p) => withKnownImages(saved, p));
    if (overtaken) rereadPapers(paper);
  };

  const revise = async (paper: PaperRef, change: RevisePatch): Promise<boolean> => {
    const undo = await changeCached<Submission[]>(client, { queryKey: papersKey(paper) }, (list) =>
      list.map((p) => (p.id === paper.id ? revisedPaper(p, change) : p)),
    );
    let saved: Submission;
    try {
      saved = await api.gradewise.revise(paper.id, change);
    } catch (error) {
      undo();
      failed(error, "Couldn't save that change.");
      return false;
    }
    takeSaved(paper, saved);
    noteRevise(paper.id, change);
    if (changesPoints(change)) rereadScores(paper);
    return true;
  };

  const sendAndReread = async (
    send: () => Promise<unknown>,
    success: string,
    failure: string,
    after: () => void,
  ): Promise<boolean> => {
    if (!(await reported(send, success, failure))) return false;
    after();
    return true;
  };

  return {
    revise,
    /** New points for one question; nothing is sent when they are what the paper already has. */
    setPoints: async (paper: PaperRef, question: QuestionRef, value: number): Promise<PointsOutcome> => {
      const before = current(paper)?.questions?.[question.index];
      const previous = before?.pointsEarned ?? 0;
      const next = round2(Math.max(0, Math.min(value, before?.pointsPossible ?? Number.POSITIVE_INFINITY)));
      if (before && before.label === question.label && next === previous) return { kind: 'unchanged' };
      const saved = await revise(paper, { questions: [{ ...question, pointsEarned: next }] });
      return saved ? { kind: 'saved', previous, value: next } : { kind: 'failed' };
    },
    setFeedback: (paper: PaperRef, question: QuestionRef, text: string) =>
      revise(paper, { questions: [{ ...question, feedback: text }] }),
    /** The server places the marks of one page again; a refusal changes nothing here. */
    reposition: async (paper: PaperRef, page: number): Promise<boolean> => {
      let saved: Submission;
      try {
        saved = await api.gradewise.reposition(paper.id, page);
      } catch (error) {
        failed(error, "Couldn't re-place the marks.");
        return false;
      }
      takeSaved(paper, saved);
      ok(`Marks re-placed on page ${page}.`);
      return true;
    },
    /** Writes the paper's marks, and the comment when there is one, to the gradebook. */
    apply: (paper: PaperRef, comment = '') => {
      const text = comment.trim();
      return sendAndReread(
        () => api.gradewise.apply(paper.id, text ? { comment: text } : {}),
        'Marks applied to the gradebook.',
        "Couldn't apply the marks.",
        () => {
          rereadPapers(paper);
          rereadScores(paper);
        },
      );
    },
    removePages: (paper: PaperRef, imageIds: readonly string[]) =>
      sendAndReread(
        () => api.gradewise.removeImages(paper.id, [...imageIds]),
        removedPagesNotice(imageIds.length),
        "Couldn't remove the pages.",
        () => rereadPapers(paper),
      ),
    removePaper: (paper: PaperRef) =>
      sendAndReread(
        () => api.gradewise.remove(paper.id),
        'Paper removed.',
        "Couldn't remove the paper.",
        () => {
          rereadPapers(paper);
          rereadScores(paper);
        },
      ),
  };
}

export type ReviewOps = ReturnType<typeof reviewOps>;

export function useReviewOps(): ReviewOps {
  const client = useQueryClient();
  const { schoolId } = useSchools();
  return useMemo(() => reviewOps(client, schoolId), [client, schoolId]);
}
