/**
 * Orders of the roster: by name (last name, then first name, numbers inside
 * names compared by value), by recorded score, and which pupil comes next.
 */
import { type RosterRow, rowKey } from '../domain/roster';

export type SortOrder = 'name' | 'marksDown' | 'marksUp';

export const sortLabels: Record<SortOrder, string> = { name: 'Name', marksDown: 'Marks ↓', marksUp: 'Marks ↑' };

export const nextSort: Record<SortOrder, SortOrder> = { name: 'marksDown', marksDown: 'marksUp', marksUp: 'name' };

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** The score the gradebook holds for a row, else what its paper would give it. */
export function recordedScore(r: RosterRow): number | null {
  if (r.entry.marks !== null && r.entry.marks !== undefined) return r.entry.marks;
  const paper = r.submission;
  if (paper?.status === 'applied' && paper.appliedMarks != null) return paper.appliedMarks;
  if (paper?.status === 'graded' && paper.totalEarned != null) return paper.totalEarned;
  return null;
}

export function compareByName(a: RosterRow, b: RosterRow): number {
  return (
    collator.compare(a.entry.lastName ?? '', b.entry.lastName ?? '') ||
    collator.compare(a.entry.firstName ?? '', b.entry.firstName ?? '')
  );
}

export function sortRows(rows: readonly RosterRow[], order: SortOrder): RosterRow[] {
  if (order === 'name') return [...rows].sort(compareByName);
  const sign = order === 'marksDown' ? -1 : 1;
  return [...rows].sort((a, b) => {
    const sa = recordedScore(a);
    const sb = recordedScore(b);
    // Rows without a score go last whichever way the marks run.
    if (sa === null || sb === null) return sa === sb ? compareByName(a, b) : sa === null ? 1 : -1;
    return sign * (sa - sb) || compareByName(a, b);
  });
}

/** After the open row in name order: the first row not yet marked, else simply the next one; none after the last. */
export function nextRow(rows: readonly RosterRow[], openKey: string): RosterRow | null {
  const ordered = sortRows(rows, 'name');
  const at = ordered.findIndex((r) => rowKey(r) === openKey);
  if (at < 0) return null;
  const after = ordered.slice(at + 1);
  return after.find((r) => !r.marked) ?? after[0] ?? null;
}
