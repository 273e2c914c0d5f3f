/**
 * The rules of the unassigned papers list that need no screen: which papers
 * show and in what order, whom a paper looks like, and every text the list
 * and its notices say.
 */
import type { UnassignedPaper } from '../api/types';
import { type RosterRow, rowMatchesPupil, rowName } from '../domain/roster';
import { counted } from '../lib/format';

/**
 * The papers of every copy as one list, in the order they were kept. A paper
 * kept while its copy's list was being read can arrive both in the answer and
 * as the keep's own append; it shows once.
 */
export function unionOfCopies(lists: readonly (readonly UnassignedPaper[] | undefined)[]): UnassignedPaper[] {
  const seen = new Set<string>();
  const all: UnassignedPaper[] = [];
  for (const paper of lists.flatMap((list) => list ?? [])) {
    if (seen.has(paper.id)) continue;
    seen.add(paper.id);
    all.push(paper);
  }
  return all.sort((a, b) => compare(a.createdAt, b.createdAt) || compare(a.id, b.id));
}

const compare = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

export const pagesOf = (paper: Pick<UnassignedPaper, 'images'>) => [...paper.images].sort((a, b) => a.order - b.order);

/** The roster row holding a pupil, or for a work group the row of the group the pupil is in. */
export const rowOfPupil = (rows: readonly RosterRow[], studentId: string | null | undefined): RosterRow | null =>
  studentId ? (rows.find((r) => rowMatchesPupil(r, studentId)) ?? null) : null;

/**
 * Whom the paper looks like: the pupil the view's last look-up found for it,
 * else the guess it was kept with, and only when that pupil is on the roster.
 */
export function suggestionFor(
  paper: Pick<UnassignedPaper, 'id' | 'suggestedStudentId'>,
  found: ReadonlyMap<string, string>,
  rows: readonly RosterRow[],
): RosterRow | null {
  return rowOfPupil(rows, found.get(paper.id) ?? paper.suggestedStudentId);
}

/** The name notices use for the pupil a paper went to. */
export const pupilName = (row: RosterRow | null): string => (row && rowName(row)) || 'the student';

export const looksLikeLabel = (row: RosterRow): string =>
  `Looks like ${pupilName(row)}${row.className ? ` (${row.className})` : ''}?`;

export function readAsLabel(paper: Pick<UnassignedPaper, 'readName' | 'readCode'>): string | null {
  const read = paper.readName?.trim() || paper.readCode?.trim();
  return read ? `Read as “${read}”` : null;
}

/** "Kept 3 Mar": day and short month in the user's locale. */
export function keptLabel(createdAt: string, locale?: string): string {
  return `Kept ${new Date(createdAt).toLocaleDateString(locale, { day: 'numeric', month: 'short' })}`;
}

export const removeQuestion = (pages: number): string =>
  pages === 1 ? 'Remove this paper? Its page is deleted.' : 'Remove this paper? Its pages are deleted.';

export const reidentifyAllTooltip = (copies: number): string =>
  copies > 1
    ? `Read each paper's name again against the students of all ${copies} classes and mark the ones found`
    : "Read each paper's name again and mark the ones found";

export type NoticeKind = 'success' | 'info' | 'error';
export interface Notice {
  kind: NoticeKind;
  message: string;
}

/** How an assignment went, for its notice. */
export type Assigned =
  { kind: 'started' } | { kind: 'startFailed'; message: string | null } | { kind: 'addedToMarked' };

export function assignedNotice(outcome: Assigned, name: string): Notice {
  switch (outcome.kind) {
    case 'started':
      return { kind: 'success', message: `Marking ${name}'s paper.` };
    case 'startFailed':
      return {
        kind: 'error',
        message: `${outcome.message ?? "Couldn't start marking."} The pages were saved to the student's paper as a draft.`,
      };
    case 'addedToMarked':
      return { kind: 'info', message: `Added to ${name}'s marked paper — re-mark it to include these pages.` };
  }
}

export interface Tally {
  found: number;
  alreadyMarked: number;
  nobody: number;
  failed: number;
}

export const emptyTally = (): Tally => ({ found: 0, alreadyMarked: 0, nobody: 0, failed: 0 });

/** The one summary of a re-identification; null when every look-up failed. */
export function tallyNotice(t: Tally): Notice | null {
  const parts = [
    t.found > 0 && `${counted(t.found, 'paper', 'papers')} found and marking`,
    t.alreadyMarked > 0 &&
      (t.alreadyMarked === 1
        ? '1 student already has a marked paper — see "Looks like…"'
        : `${t.alreadyMarked} students already have a marked paper — see "Looks like…"`),
    t.nobody > 0 && `${counted(t.nobody, 'paper', 'papers')} still nobody's`,
  ].filter((p): p is string => typeof p === 'string');
  if (parts.length === 0) return null;
  return { kind: t.found > 0 ? 'success' : 'info', message: `${parts.join(' · ')}.` };
}

export function failedLookupsNotice(failed: number, serverMessage: string | null): Notice | null {
  if (failed === 0) return null;
  return {
    kind: 'error',
    message: `Couldn't read ${counted(failed, 'paper', 'papers')}. ${serverMessage ?? 'Check the connection and try again.'}`,
  };
}
