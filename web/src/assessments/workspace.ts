/**
 * The assessment workspace of an opened assessment: the copies worked on
 * together, their reads and the roster rows built from them. The page and
 * whatever keeps a scan session going in the background read the same one.
 */
import type { Assessment } from '../api/types';
import { useCopiesData } from './queries';
import { rosterOf } from './rosterReads';

export function copiesOf(a: Assessment): { id: string; className: string }[] {
  const own = a.classes?.find((c) => c.assessmentId === a.id)?.className ?? '';
  if (a.workMode !== 'group' && a.classes && a.classes.length > 1)
    return a.classes.map((c) => ({ id: c.assessmentId, className: c.className }));
  return [{ id: a.id, className: own }];
}

export function useWorkspace(a: Assessment, saving: boolean) {
  const copies = copiesOf(a);
  const ids = copies.map((c) => c.id);
  const data = useCopiesData(ids, a.workMode === 'group', saving);
  const maxScore = data.scores[0]?.data?.assessment.maxScore ?? a.maxScore ?? null;
  const { rows, state } = rosterOf(
    copies.map((c, i) => ({
      assessmentId: c.id,
      className: c.className,
      scores: data.scores[i]!,
      submissions: data.submissions[i]!,
      workGroups: data.groups[i]!,
    })),
    a.workMode ?? 'individual',
    saving,
  );
  const retry = () => {
    for (const read of [...data.scores, ...data.submissions, ...data.groups]) if (read.isError) void read.refetch();
  };
  return { copies, ids, data, maxScore, rows, listState: state, retry };
}
