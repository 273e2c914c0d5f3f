/** Which roster rows the summary bar and the selection's buttons act on. */
import type { RosterRow } from '../domain/roster';
import { rowKey } from '../domain/roster';

export type Selection = Set<string>;

export function summaryCounts(rows: readonly RosterRow[]) {
  const lane = (...lanes: string[]) => rows.filter((r) => lanes.includes(r.lane));
  return {
    drafts: lane('draft'),
    retry: lane('failed', 'cancelled'),
    grading: lane('grading'),
    waiting: lane('waiting'),
  };
}

export function selectionActions(rows: readonly RosterRow[], selection: Selection) {
  const chosen = rows.filter((r) => selection.has(rowKey(r)));
  return {
    remark: chosen.filter((r) => r.lane === 'graded' || r.lane === 'applied'),
    mark: chosen.filter((r) => r.lane === 'draft' || r.lane === 'failed' || r.lane === 'cancelled'),
    noPaper: chosen.filter((r) => r.submission === null).length,
  };
}
