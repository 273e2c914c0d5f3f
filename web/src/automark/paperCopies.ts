/**
 * The same paper scanned twice (a load fed again, a stack turned over and
 * scanned once more): two groups whose pages are near-identical images, or
 * a group identical to a paper that has gone up already. Marking both would
 * put one pupil's answers on the server twice, or the copy on another
 * pupil's paper, so such groups wait until the teacher picks a copy.
 *
 * The printed paper is the same for every pupil, so two pupils' pages are
 * alike too; what tells a copy apart is the handwriting. Each page's
 * fingerprint is therefore compared with the print taken out (its part in
 * the span of the template pages removed): what is left is the pupil's ink,
 * and two scans of the same sheet share it where two pupils do not.
 */
import type { Group } from './grouping';
import type { PaperTemplate } from './paperTemplate';
import type { PageRecord, SentEntry } from './session';

type Print = ArrayLike<number>;

/** Handwriting of two pages this alike is one sheet scanned twice. */
export const copyLikeness = 0.85;
/**
 * A page whose fingerprint is this close to the print alone carries too
 * little handwriting to tell one pupil's copy from another's.
 */
const leastInk = 0.08;

const bases = new WeakMap<PaperTemplate, Float64Array[]>();
const inks = new WeakMap<PaperTemplate, WeakMap<Print, Float64Array | null>>();

/** An orthonormal basis of the template pages (Gram-Schmidt), made once per template. */
function basisOf(paper: PaperTemplate): Float64Array[] {
  let basis = bases.get(paper);
  if (basis) return basis;
  basis = [];
  for (const t of paper.template) {
    if (!t) continue;
    const v = Float64Array.from(t);
    for (const b of basis) subtract(v, b, dot(v, b));
    const length = Math.sqrt(dot(v, v));
    if (length > 1e-6) basis.push(v.map((x) => x / length));
  }
  bases.set(paper, basis);
  return basis;
}

function dot(a: Print, b: Print): number {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += a[i]! * b[i]!;
  return sum;
}

function subtract(v: Float64Array, b: Print, k: number) {
  for (let i = 0; i < v.length; i++) v[i] = v[i]! - k * b[i]!;
}

/** The page's handwriting: its fingerprint without the print, normalised; null when there is too little. */
export function inkOf(paper: PaperTemplate, print: Print | null | undefined): Float64Array | null {
  if (!print) return null;
  let cache = inks.get(paper);
  if (!cache) {
    cache = new WeakMap();
    inks.set(paper, cache);
  }
  if (cache.has(print)) return cache.get(print)!;
  const v = Float64Array.from(print);
  for (const b of basisOf(paper)) subtract(v, b, dot(v, b));
  const length = Math.sqrt(dot(v, v));
  const ink = length < leastInk ? null : v.map((x) => x / length);
  cache.set(print, ink);
  return ink;
}

/**
 * Whether two papers (their pages' fingerprints in paper order) are the
 * same sheets: the same number of pages, and every page that carries
 * handwriting on both sides alike, with at least half of them comparable.
 */
export function sameSheets(
  paper: PaperTemplate,
  a: readonly (Print | null | undefined)[],
  b: typeof a,
  /** One of them is still being cut: its pages so far are compared with the other's first pages. */
  partial = false,
): boolean {
  const length = partial ? Math.min(a.length, b.length) : a.length;
  if (length === 0 || (!partial && a.length !== b.length)) return false;
  let compared = 0;
  for (let i = 0; i < length; i++) {
    const x = inkOf(paper, a[i]);
    const y = inkOf(paper, b[i]);
    if (!x || !y) continue;
    if (dot(x, y) < copyLikeness) return false;
    compared += 1;
  }
  return compared > 0 && compared * 2 >= length;
}

/**
 * Marks each group that is a second scan of another group in the stack (both
 * get the other's key) or of a paper already sent (`sent:<id>`); a paper the
 * teacher said is no copy is left alone. A group still being cut counts with
 * the pages it has so far, so the first copy does not go up in the moments
 * before the second is cut. Changes the groups' `paper.twin` in place.
 */
export function markCopies(
  groups: readonly Group[],
  pages: readonly PageRecord[],
  paper: PaperTemplate,
  sent: readonly SentEntry[],
): void {
  const byId = new Map(pages.map((p) => [p.id, p]));
  const candidates = groups
    .filter((g) => g.paper && g.pageIds.length > 0 && !byId.get(g.pageIds[0]!)?.notACopy)
    .map((g) => ({ group: g, prints: g.pageIds.map((id) => byId.get(id)?.fingerprint) }));
  // Two scans of one paper carry the same name, so only papers of the same pupil are compared, and
  // papers without one (not read, or read as nobody) with every other: a stack costs about its
  // papers, not their square.
  const mayMatch = (a: string | null, b: string | null) => a === null || b === null || a === b;
  for (const [i, { group, prints }] of candidates.entries()) {
    if (group.paper!.twin) continue;
    const earlier = sent.find(
      (e) =>
        e.fingerprints &&
        mayMatch(group.studentId, e.studentId) &&
        sameSheets(paper, prints, e.fingerprints, group.identifying),
    );
    if (earlier) {
      group.paper!.twin = `sent:${earlier.submissionId}`;
      continue;
    }
    const other = candidates
      .slice(i + 1)
      .find(
        (c) =>
          !c.group.paper!.twin &&
          mayMatch(group.studentId, c.group.studentId) &&
          sameSheets(paper, prints, c.prints, group.identifying || c.group.identifying),
      )?.group;
    if (other) {
      group.paper!.twin = other.key;
      other.paper!.twin = group.key;
    }
  }
}
