/** The results table's rows: who is in it, in name order, and what each column reads. */
import { type RosterRow, personName } from '../domain/roster';
import { displayedScore } from '../domain/paper';
import { naturalCompare } from './candidates';
import { numberText } from './texts';

export type TableFor = 'selected' | 'all' | 'marked';

export interface TableForOption {
  value: TableFor;
  label: string;
}

/** "Selected <n>" only when pupils are selected; the first offered is the first chosen. */
export function tableForOptions(
  rows: readonly RosterRow[],
  selected: ReadonlySet<string> | null,
  key: (r: RosterRow) => string,
): TableForOption[] {
  const chosen = selected ? rows.filter((r) => selected.has(key(r))).length : 0;
  return [
    ...(chosen > 0 ? [{ value: 'selected' as const, label: `Selected ${chosen}` }] : []),
    { value: 'all', label: `All ${rows.length}` },
    { value: 'marked', label: `Marked ${rows.filter((r) => r.marked).length}` },
  ];
}

export function tableRows(
  rows: readonly RosterRow[],
  chosen: TableFor,
  selected: ReadonlySet<string> | null,
  key: (r: RosterRow) => string,
): RosterRow[] {
  const kept = rows.filter((r) =>
    chosen === 'all' ? true : chosen === 'marked' ? r.marked : (selected?.has(key(r)) ?? false),
  );
  return kept.sort(
    (a, b) =>
      naturalCompare(a.entry.lastName ?? '', b.entry.lastName ?? '') ||
      naturalCompare(a.entry.firstName ?? '', b.entry.firstName ?? ''),
  );
}

export function statusWord(row: RosterRow): string {
  const paper = row.submission;
  if (!paper) return typeof row.entry.marks === 'number' ? 'Recorded' : 'Not marked';
  switch (paper.status) {
    case 'draft':
      return 'Draft';
    case 'grading':
      return 'Marking';
    case 'waiting':
      return 'Queued (AI at capacity)';
    case 'graded':
      return 'Marked';
    case 'applied':
      return 'Applied';
    case 'failed':
      return 'Failed';
    case 'cancelled':
      return 'Stopped';
  }
}

export interface TableLine {
  student: string;
  score: string;
  gradewise: string;
  status: string;
  comment: string;
}

export function tableLine(row: RosterRow, maxScore: number | null): TableLine {
  const paper = row.submission;
  const marked = paper?.status === 'graded' || paper?.status === 'applied';
  const max = typeof maxScore === 'number' ? numberText(maxScore) : null;
  const possible = paper && typeof paper.totalPossible === 'number' ? numberText(paper.totalPossible) : null;
  const last = row.entry.lastName ?? '';
  const first = row.entry.firstName ?? '';
  return {
    student: row.workGroup || !last ? personName(row.entry) : `${last}, ${first}`.trim(),
    score: typeof row.entry.marks === 'number' ? `${numberText(row.entry.marks)} / ${max ?? '—'}` : '—',
    gradewise:
      marked && paper ? `${numberText(displayedScore(paper, maxScore).total)} / ${max ?? possible ?? '?'}` : '—',
    status: statusWord(row),
    comment: row.entry.comment ?? '',
  };
}

export const markedFact = (rows: readonly RosterRow[]): string =>
  `${rows.filter((r) => r.marked).length} / ${rows.length}`;

/**
 * How many one-line rows of the results table a printed page holds: A4
 * landscape less its 12 mm margins leaves 186 mm, a one-line row with the
 * body's line height takes about 8 mm, the header row one more, and the
 * first page also carries the table's heading (about 35 mm). Both are kept
 * short of that, so that a page never spills its last row onto a page
 * without the header row.
 */
export const tablePageLines = { first: 15, other: 20 } as const;
/** Characters of comment that fit on one line of the Comment column. */
const commentLine = 48;

/** The lines a row takes: one, or as many as its comment wraps onto. */
export const rowLines = (comment: string): number => Math.max(1, Math.ceil(comment.length / commentLine));

/**
 * The table's rows cut into printed pages, each page with the header row of
 * its own. Print engines that lay a long table out over pages do not all
 * repeat its header row (WebKitGTK does not), so the pages are cut here.
 * A row taller than a whole page still gets a page of its own.
 */
export function tablePages<T>(rows: readonly T[], lines: (row: T) => number): T[][] {
  const pages: T[][] = [];
  let page: T[] = [];
  let room: number = tablePageLines.first;
  for (const row of rows) {
    const need = lines(row);
    if (page.length > 0 && need > room) {
      pages.push(page);
      page = [];
      room = tablePageLines.other;
    }
    page.push(row);
    room -= need;
  }
  if (page.length > 0 || pages.length === 0) pages.push(page);
  return pages;
}
