/** What the pupil list shows: its tabs and their counts, the search, and the line under each row. */
import { type RosterRow, rowSearchText } from '../domain/roster';
import { type SortOrder, sortRows } from './rosterOrder';

export type Tab = 'all' | 'marked' | 'unmarked';

export function tabCounts(rows: readonly RosterRow[]): Record<Tab, number> {
  const marked = rows.filter((r) => r.marked).length;
  return { all: rows.length, marked, unmarked: rows.length - marked };
}

export function visibleRows(
  rows: readonly RosterRow[],
  view: { tab: Tab; search: string; sort: SortOrder },
): RosterRow[] {
  const needle = view.search.trim().toLowerCase();
  const kept = rows.filter(
    (r) =>
      (view.tab === 'all' || r.marked === (view.tab === 'marked')) &&
      (needle === '' || rowSearchText(r).includes(needle)),
  );
  return sortRows(kept, view.sort);
}

/** The line under a row's name: its class and, for a work group, its members' first names. */
export function rowDetail(r: RosterRow): string {
  const members = r.workGroup?.members.map((m) => m.firstName ?? '').filter(Boolean) ?? [];
  return [r.className, members.join(', ')].filter(Boolean).join(' · ');
}
