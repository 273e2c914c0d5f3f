/** The class overview's figures: progress, the chips of what is left, and the one thing to do next. */
import { papersText } from '../domain/batch';
import type { RosterRow } from '../domain/roster';
import { sortRows } from './rosterOrder';

export interface Overview {
  marked: number;
  total: number;
  chips: string[];
  next: { kind: 'mark'; row: RosterRow } | { kind: 'queued'; text: string } | { kind: 'done' } | null;
}

export function classOverview(rows: readonly RosterRow[]): Overview {
  const open = rows.filter((r) => !r.marked);
  const count = (list: readonly RosterRow[], ...lanes: string[]) => list.filter((r) => lanes.includes(r.lane)).length;
  // Queued papers count whether or not the gradebook already holds a mark: they are still going to be marked.
  const queued = count(rows, 'waiting');
  const chips = [
    [count(open, 'draft'), 'ready to mark'],
    [count(open, 'grading'), 'marking'],
    [queued, 'queued (AI at capacity)'],
    [count(open, 'failed', 'cancelled'), 'need checking'],
    [count(open, 'unmarked'), 'with no pages yet'],
  ]
    .filter(([n]) => n !== 0)
    .map(([n, what]) => `${n} ${what}`);

  const first = sortRows(open, 'name').find((r) => r.lane !== 'waiting');
  const next: Overview['next'] = first
    ? { kind: 'mark', row: first }
    : queued > 0
      ? {
          kind: 'queued',
          text: `${papersText(queued)} ${queued === 1 ? 'is' : 'are'} queued and will be marked once the AI service has capacity.`,
        }
      : rows.length > 0
        ? { kind: 'done' }
        : null;
  return { marked: rows.length - open.length, total: rows.length, chips, next };
}

/**
 * The way into Auto for papers kept without a pupil: the class overview asks
 * whose they are, the compact assessment page says where to do it.
 */
export function unassignedLine(n: number, where: 'overview' | 'compact'): string {
  if (where === 'overview')
    return n === 1 ? '1 unassigned paper — say whose it is' : `${n} unassigned papers — say whose they are`;
  return n === 1 ? '1 unassigned paper — assign it in Auto' : `${n} unassigned papers — assign them in Auto`;
}
