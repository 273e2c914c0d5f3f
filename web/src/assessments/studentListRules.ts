/** What the pupil list shows: its tabs and their counts, the search, and each row's status pill. */
import type { SubmissionStatus } from '../api/types';
import { scoreText } from '../marking/score';
import { type RosterRow, rowSearchText } from './roster';
import { type SortOrder, sortRows } from './rosterOrder';

export type Tab = 'all' | 'marked' | 'unmarked';

export function tabCounts(rows: readonly RosterRow[]): Record<Tab, number> {
  const marked = rows.filter((r) => r.marked).length;
  return { all: rows.length, marked, unmarked: rows.length - marked };
}

export function visibleRows(rows: readonly RosterRow[], view: { tab: Tab; search: string; sort: SortOrder }): RosterRow[] {
  const needle = view.search.trim().toLowerCase();
  const kept = rows.filter(
    (r) => (view.tab === 'all' || r.marked === (view.tab === 'marked')) && (needle === '' || rowSearchText(r).includes(needle)),
  );
  return sortRows(kept, view.sort);
}

export type StatusPill = { kind: 'score'; text: string } | { kind: 'badge'; status: SubmissionStatus; error: string | null } | { kind: 'notMarked' };

/** An applied paper shows its score; any other paper its status; no paper its gradebook mark, if any. */
export function statusPill(r: RosterRow, maxScore: number | null): StatusPill {
  const paper = r.submission;
  const gradebook = r.entry.marks ?? null;
  const paperMax = paper?.totalPossible ?? null;
  const max = scoreText(maxScore ?? paperMax);
  if (paper?.status === 'applied') return { kind: 'score', text: `${scoreText(gradebook ?? paper.appliedMarks)}/${max}` };
  if (paper) return { kind: 'badge', status: paper.status, error: paper.error ?? null };
  if (gradebook === null) return { kind: 'notMarked' };
  return { kind: 'score', text: `${scoreText(gradebook)}/${max}` };
}

/** The line under a row's name: its class and, for a work group, its members' first names. */
export function rowDetail(r: RosterRow): string {
  const members = r.workGroup?.members.map((m) => m.firstName ?? '').filter(Boolean) ?? [];
  return [r.className, members.join(', ')].filter(Boolean).join(' · ');
}
