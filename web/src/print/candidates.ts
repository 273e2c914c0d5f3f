/**
 * Who can be printed and in what order. Candidates are the pupils with a
 * marked paper, in class and name order; the tray order is the order in
 * which the teacher's papers lie in the printer's tray, kept per assessment
 * so that every class copy of it shares one order.
 */
import { type RosterRow, personName, rowName } from '../domain/roster';

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** Natural order: "Class 2" before "Class 10". */
export const naturalCompare = (a: string, b: string): number => collator.compare(a, b);

export type PrintDocument = 'marks' | 'report' | 'table' | 'insights';

/** The id a pupil is stored under in the tray order. */
export const pupilId = (row: RosterRow): string => row.entry.studentId;

export const displayName = (row: RosterRow): string => (row.workGroup ? rowName(row) : personName(row.entry));

export const hasMarkedPaper = (row: RosterRow): boolean =>
  row.submission?.status === 'graded' || row.submission?.status === 'applied';

export const pageCount = (row: RosterRow): number => row.submission?.images?.length ?? 0;

export function isCandidate(row: RosterRow, document: 'marks' | 'report'): boolean {
  return hasMarkedPaper(row) && (document === 'report' || pageCount(row) > 0);
}

export function byClassAndName(a: RosterRow, b: RosterRow): number {
  return (
    naturalCompare(a.className, b.className) ||
    naturalCompare(a.entry.lastName ?? '', b.entry.lastName ?? '') ||
    naturalCompare(a.entry.firstName ?? '', b.entry.firstName ?? '')
  );
}

/**
 * The candidates of a roster in candidate order. A paper request always
 * offers its own paper, first when the roster does not list it.
 */
export function candidates(
  roster: readonly RosterRow[],
  document: 'marks' | 'report',
  requested?: RosterRow,
): RosterRow[] {
  const listed = [...roster].filter((r) => isCandidate(r, document)).sort(byClassAndName);
  if (!requested) return listed;
  const id = pupilId(requested);
  if (listed.some((r) => pupilId(r) === id)) return listed;
  if (roster.some((r) => pupilId(r) === id)) return [...listed, requested].sort(byClassAndName);
  return [requested, ...listed];
}

/** Local storage key of an assessment's tray order: all copies share the smallest assessment id. */
export function trayOrderKey(roster: readonly RosterRow[]): string | null {
  const ids = roster.map((r) => r.assessmentId).sort();
  return ids.length > 0 ? `gradewise.print.order.${ids[0]}` : null;
}

/** Reads a stored order; anything but an array of texts counts as none. */
export function parseTrayOrder(raw: string | null): string[] {
  if (raw === null) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

/** `ids` ordered by their place in `stored`; those it does not hold follow in their own order. */
export function inStoredOrder(ids: readonly string[], stored: readonly string[]): string[] {
  const place = new Map(stored.map((id, i) => [id, i] as const));
  const known = ids.filter((id) => place.has(id)).sort((a, b) => place.get(a)! - place.get(b)!);
  return [...known, ...ids.filter((id) => !place.has(id))];
}

/**
 * The whole tray order after the picked pupils were put in a new order:
 * every candidate by the stored order, then the places of the picked pupils
 * refilled with them in their new order. Pupils not picked keep their places,
 * so printing part of a class never shuffles the rest of the stack.
 */
export function refilledOrder(
  candidateIds: readonly string[],
  stored: readonly string[],
  picked: readonly string[],
): string[] {
  const chosen = new Set(picked);
  const queue = picked.filter((id) => candidateIds.includes(id));
  let next = 0;
  return inStoredOrder(candidateIds, stored).map((id) => (chosen.has(id) && next < queue.length ? queue[next++]! : id));
}

/**
 * An order is worth storing only when it says how a whole class lies in the
 * tray: at least one class has all its candidates picked.
 */
export function someClassComplete(cands: readonly RosterRow[], picked: readonly string[]): boolean {
  const chosen = new Set(picked);
  const classes = new Map<string, boolean>();
  for (const r of cands) classes.set(r.className, (classes.get(r.className) ?? true) && chosen.has(pupilId(r)));
  return [...classes.values()].some(Boolean);
}
