/**
 * What can be done with unassigned papers: give one to a pupil (and start its
 * marking), remove one, and have the server read the names again. Plain
 * functions over the query cache and a small server interface, so the rules
 * run in tests without a screen; the list follows each change at once and is
 * read again after it.
 */
import type { QueryClient } from '@tanstack/react-query';
import { isBrightfoldApiError, messageWithFallback } from '../api/errors';
import type { Submission, UnassignedPaper } from '../api/types';
import { keys } from '../domain/queryKeys';
import type { RosterRow } from '../domain/roster';
import { changeCached } from '../lib/optimistic';
import { reread } from '../lib/reread';
import {
  type Assigned,
  type Notice,
  type Tally,
  assignedNotice,
  emptyTally,
  failedLookupsNotice,
  pagesOf,
  pupilName,
  rowOfPupil,
  tallyNotice,
} from './rules';

export interface UnassignedServer {
  assign(paperId: string, body: { studentId: string; unmarkedOnly?: true }): Promise<Submission>;
  startBatch(ids: string[]): Promise<unknown>;
  /** The pupil the server reads the paper as, or null. */
  locate(paperId: string): Promise<string | null>;
  remove(paperId: string): Promise<void>;
}

/** A paper whose marking started, as the opened assessment's scan session records it. */
export interface StartedPaper {
  studentId: string;
  submissionId: string;
  /** Its pages' addresses in page order. */
  urls: string[];
}

export interface UnassignedDeps {
  client: QueryClient;
  schoolId: string | null;
  server: UnassignedServer;
  notify: (notice: Notice) => void;
  onStarted?: ((paper: StartedPaper) => void) | undefined;
}

/** The view's own state of a re-identification. */
export interface LookupView {
  looking(paperId: string, on: boolean): void;
  /** The pupil a look-up found but could not give the paper to. */
  suggest(paperId: string, studentId: string): void;
}

/** Papers in these states have their marking started once pages join them. */
const startable = new Set(['draft', 'failed', 'cancelled']);

/** Look-ups run at most this many at a time, each followed by its assignment. */
export const lookupWorkers = 3;

/** The server refuses to add pages to a pupil's marked paper when only unmarked ones may take them. */
const isRefusal = (error: unknown) => isBrightfoldApiError(error) && error.status === 409;

export function unassignedOps({ client, schoolId, server, notify, onStarted }: UnassignedDeps) {
  const listKey = (copyId: string) => keys.unassigned(schoolId, copyId);

  /**
   * Takes the paper out of its cached list at once. A read already under way
   * is cancelled first, so its answer cannot bring the paper back. Answers
   * how to put it back; only this paper returns, so a change to another paper
   * made meanwhile stands.
   */
  function takeOut(paper: UnassignedPaper): Promise<() => void> {
    return changeCached<UnassignedPaper[]>(
      client,
      { queryKey: listKey(paper.assessmentId) },
      (list) => list.filter((p) => p.id !== paper.id),
      (list) => (list.some((p) => p.id === paper.id) ? list : [...list, paper]),
    );
  }

  /** Gives the paper's pages to the pupil and starts their marking when it can; throws only when the assignment fails. */
  async function give(paper: UnassignedPaper, row: RosterRow, studentId: string, unmarkedOnly: boolean) {
    const answer = await server.assign(paper.id, unmarkedOnly ? { studentId, unmarkedOnly: true } : { studentId });
    let outcome: Assigned = { kind: 'addedToMarked' };
    if (startable.has(answer.status)) {
      try {
        await server.startBatch([answer.id]);
        outcome = { kind: 'started' };
        onStarted?.({
          studentId: answer.studentId ?? row.entry.studentId,
          submissionId: answer.id,
          urls: pagesOf(paper).map((p) => p.url),
        });
      } catch (error) {
        outcome = { kind: 'startFailed', message: isBrightfoldApiError(error) ? error.message : null };
      }
    }
    return { answer, outcome };
  }

  const rereadLists = (copyIds: Iterable<string>) => {
    for (const id of new Set(copyIds)) void reread(client, { queryKey: listKey(id) });
  };
  const rereadPapers = (copyIds: Iterable<string>) => {
    for (const id of new Set(copyIds)) void reread(client, { queryKey: keys.submissions(schoolId, id) });
  };
  // A started paper has a new run; the live view must not follow the old one.
  const rereadHandles = (answers: readonly Submission[]) => {
    for (const a of answers) void reread(client, { queryKey: keys.realtime(schoolId, a.id) });
  };

  return {
    /** From "Assign to…" or "Looks like …?". */
    async assign(paper: UnassignedPaper, row: RosterRow): Promise<void> {
      const putBack = await takeOut(paper);
      let answer: Submission | null = null;
      try {
        // A work group's row stands for its members; the server files the pages on the group's paper.
        const given = await give(paper, row, row.entry.studentId, false);
        answer = given.answer;
        notify(assignedNotice(given.outcome, pupilName(row)));
      } catch (error) {
        putBack();
        notify({ kind: 'error', message: messageWithFallback(error, "Couldn't assign the paper.") });
      } finally {
        rereadLists([paper.assessmentId]);
        rereadPapers([answer?.assessmentId ?? row.assessmentId]);
        if (answer) rereadHandles([answer]);
      }
    },

    async remove(paper: UnassignedPaper): Promise<void> {
      const putBack = await takeOut(paper);
      try {
        await server.remove(paper.id);
        notify({ kind: 'success', message: 'Paper removed.' });
      } catch (error) {
        putBack();
        notify({ kind: 'error', message: messageWithFallback(error, "Couldn't remove the paper.") });
      } finally {
        rereadLists([paper.assessmentId]);
      }
    },

    /** Reads the names of these papers again and gives each found one to its pupil if no marked paper is in the way. */
    async reidentify(papers: readonly UnassignedPaper[], rows: readonly RosterRow[], view: LookupView): Promise<Tally> {
      const tally = emptyTally();
      if (papers.length === 0) return tally;
      for (const p of papers) view.looking(p.id, true);
      let firstError: unknown = null;
      const fail = (error: unknown) => {
        tally.failed += 1;
        firstError ??= error;
      };
      const answers: Submission[] = [];

      await eachAtMost(papers, lookupWorkers, async (paper) => {
        try {
          let studentId: string | null;
          try {
            studentId = await server.locate(paper.id);
          } catch (error) {
            fail(error);
            return;
          }
          const row = rowOfPupil(rows, studentId);
          if (!row || !studentId) {
            tally.nobody += 1;
            return;
          }
          try {
            const { answer } = await give(paper, row, studentId, true);
            answers.push(answer);
            await takeOut(paper);
            tally.found += 1;
          } catch (error) {
            if (isRefusal(error)) {
              view.suggest(paper.id, studentId);
              tally.alreadyMarked += 1;
            } else fail(error);
          }
        } finally {
          view.looking(paper.id, false);
        }
      });

      const summary = tallyNotice(tally);
      if (summary) notify(summary);
      const failed = failedLookupsNotice(tally.failed, isBrightfoldApiError(firstError) ? firstError.message : null);
      if (failed) notify(failed);
      rereadLists(papers.map((p) => p.assessmentId));
      rereadPapers(rows.map((r) => r.assessmentId));
      rereadHandles(answers);
      return tally;
    },
  };
}

export type UnassignedOps = ReturnType<typeof unassignedOps>;

/** Runs `work` over the items with at most `limit` running at once, each worker taking the next item when it is done. */
async function eachAtMost<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]!);
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}
