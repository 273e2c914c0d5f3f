/**
 * Cutting a scanned stack into papers with the paper template: each page's
 * similarity to each template page feeds a hidden-state model (position j of
 * a paper, or an extra sheet at position j) solved by the Viterbi method,
 * with the teacher's and earlier decisions' start flags as hard constraints.
 * Then settling (which papers no further page can change) and pinning (the
 * start flags that freeze them).
 *
 * It runs on every change of a scan session, so the inner loops work on
 * typed arrays kept between runs and make no per-page objects.
 */
import { similarity } from './fingerprint';
import type { PaperTemplate } from './paperTemplate';

export interface StackPage {
  /** Absent: not computed yet; null: the image could not be read. */
  fingerprint?: ArrayLike<number> | null;
  /** True: a paper starts here; false: it does not; absent: the model decides. */
  start?: boolean;
}

/** A run of consecutive pages, [first, end), by stack position. */
export interface Paper {
  first: number;
  end: number;
  firstPageFound: boolean | null;
}

export interface Calibration {
  threshold: number;
  weight: number;
}

export interface Segmentation {
  papers: Paper[];
  /** The first-page test; null when the template's first page has no fingerprint. */
  calibration: Calibration | null;
}

const startFirst = Math.log(0.95);
const toNext = Math.log(0.93);
const toFirst = Math.log(0.02);
const toSkip = Math.log(0.02);
const toFirstFromLast = Math.log(0.97);
const toExtra = Math.log(0.03);
const firstPageScoreMin = -8;
const firstPageScoreMax = 15;
const laterPageWeight = 4;
// Two paths whose steps are the same probabilities in another order are equally likely, but
// their sums can differ in the last bits, and by how much depends on what the stack held
// before them (a start flag written in earlier changes that). Sums this close count as equal,
// so such ties always go the same way and pinning a settled paper never moves a later cut.
const tieTolerance = 1e-9;

// Kept between runs and grown as stacks grow. NaN in `sims` marks "no similarity".
let sims = new Float64Array(0);
let scores = new Float64Array(0);
let back = new Int32Array(0);
let path = new Int32Array(0);
let firstSims = new Float64Array(0);
let prev = new Float64Array(0);
let next = new Float64Array(0);

function reserve(pages: number, n: number) {
  if (sims.length < pages * n) {
    sims = new Float64Array(pages * n * 2);
    scores = new Float64Array(pages * n * 2);
  }
  if (back.length < pages * 2 * n) back = new Int32Array(pages * 4 * n);
  if (path.length < pages) path = new Int32Array(pages * 2);
  if (firstSims.length < pages) firstSims = new Float64Array(pages * 2);
  if (prev.length < 2 * n) {
    prev = new Float64Array(2 * n);
    next = new Float64Array(2 * n);
  }
}

/**
 * s(p, j) for every page and template page, row by row, NaN where the page or
 * the template page has no fingerprint. The returned view is overwritten by
 * the next call.
 */
export function similarityTable(pages: readonly StackPage[], paper: PaperTemplate): Float64Array {
  const n = Math.max(1, paper.pageCount);
  reserve(pages.length, n);
  for (let p = 0; p < pages.length; p++) {
    const fingerprint = pages[p]!.fingerprint;
    for (let j = 0; j < n; j++) {
      const t = paper.template[j];
      sims[p * n + j] = fingerprint && t ? similarity(fingerprint, t) : NaN;
    }
  }
  return sims.subarray(0, pages.length * n);
}

function calibrate(pages: number, paper: PaperTemplate, n: number): Calibration | null {
  const t0 = paper.template[0];
  if (!t0) return null;
  let base = -Infinity;
  for (let j = 1; j < n; j++) {
    const t = paper.template[j];
    if (t) base = Math.max(base, similarity(t0, t));
  }
  if (base === -Infinity) base = 0.3;
  const fallback = { threshold: Math.min(0.7, Math.max(0.35, base + 0.15)), weight: 15 };

  let count = 0;
  for (let p = 0; p < pages; p++) {
    const s = sims[p * n]!;
    if (!Number.isNaN(s)) firstSims[count++] = s;
  }
  if (count < 2) return fallback;
  const sorted = firstSims.subarray(0, count).sort();
  let total = 0;
  for (let i = 0; i < count; i++) total += sorted[i]!;
  // The split that best separates first pages from the rest: largest k(N-k)(mean gap)^2.
  let best = -Infinity;
  let gap = 0;
  let mid = 0;
  let low = 0;
  for (let k = 1; k < count; k++) {
    low += sorted[k - 1]!;
    const d = (total - low) / (count - k) - low / k;
    const value = k * (count - k) * d * d;
    if (value > best) {
      best = value;
      gap = d;
      mid = (sorted[k - 1]! + sorted[k]!) / 2;
    }
  }
  if (gap >= 0.25) return { threshold: Math.max(mid, base + 0.1), weight: 30 };
  return fallback;
}

function scorePages(pages: number, n: number, calibration: Calibration | null) {
  for (let p = 0; p < pages; p++) {
    const row = p * n;
    let restSum = 0;
    let restCount = 0;
    for (let j = 1; j < n; j++) {
      const s = sims[row + j]!;
      if (!Number.isNaN(s)) {
        restSum += s;
        restCount += 1;
      }
    }
    const rest = restCount > 0 ? restSum / restCount : 0;
    const s0 = sims[row]!;
    scores[row] =
      calibration && !Number.isNaN(s0)
        ? Math.min(firstPageScoreMax, Math.max(firstPageScoreMin, calibration.weight * (s0 - calibration.threshold)))
        : 0;
    for (let j = 1; j < n; j++) {
      const s = sims[row + j]!;
      scores[row + j] = Number.isNaN(s) ? 0 : laterPageWeight * (s - rest);
    }
  }
}

/** Offers `value` for state `to` of the current page; an equal later candidate never replaces the earlier one. */
function relax(to: number, value: number, from: number, backRow: number) {
  if (value > next[to]! + tieTolerance) {
    next[to] = value;
    back[backRow + to] = from;
  }
}

/** States 0..n-1 are positions of a paper; n..2n-1 an extra sheet at position state - n. */
function viterbi(pages: readonly StackPage[], n: number) {
  const states = 2 * n;
  const startOther = Math.log(0.05 / n);
  for (let s = 0; s < states; s++) {
    prev[s] = s === 0 ? startFirst + scores[0]! : s < n ? startOther + scores[s]! : -Infinity;
  }
  if (pages[0]!.start === true) for (let s = 1; s < states; s++) prev[s] = -Infinity;

  for (let p = 1; p < pages.length; p++) {
    const backRow = p * states;
    next.fill(-Infinity, 0, states);
    for (let from = 0; from < states; from++) {
      const value = prev[from]!;
      if (value === -Infinity) continue;
      const t = from < n ? from : from - n;
      if (t === n - 1) relax(0, value + toFirstFromLast, from, backRow);
      else {
        relax(t + 1, value + toNext, from, backRow);
        relax(0, value + toFirst, from, backRow);
        if (t + 2 < n) relax(t + 2, value + toSkip, from, backRow);
      }
      relax(n + t, value + toExtra, from, backRow);
    }
    const row = p * n;
    for (let s = 0; s < n; s++) next[s] = next[s]! + scores[row + s]!;
    const start = pages[p]!.start;
    if (start === true) next.fill(-Infinity, 1, states);
    else if (start === false) next[0] = -Infinity;
    const swap = prev;
    prev = next;
    next = swap;
  }

  let state = 0;
  for (let s = 1; s < states; s++) if (prev[s]! > prev[state]! + tieTolerance) state = s;
  for (let p = pages.length - 1; p >= 0; p--) {
    path[p] = state;
    if (p > 0) state = back[p * states + state]!;
  }
}

/** The most likely division of the stack into papers. */
export function segment(pages: readonly StackPage[], paper: PaperTemplate): Segmentation {
  const n = Math.max(1, paper.pageCount);
  if (pages.length === 0) return { papers: [], calibration: calibrate(0, paper, n) };
  similarityTable(pages, paper);
  const calibration = calibrate(pages.length, paper, n);
  scorePages(pages.length, n, calibration);
  viterbi(pages, n);

  const papers: Paper[] = [];
  for (let p = 0; p < pages.length; p++) {
    if (p > 0 && path[p] !== 0) continue;
    const last = papers[papers.length - 1];
    if (last) last.end = p;
    const s0 = sims[p * n]!;
    papers.push({
      first: p,
      end: pages.length,
      firstPageFound: calibration && !Number.isNaN(s0) ? s0 >= calibration.threshold : null,
    });
  }
  return { papers, calibration };
}

export interface StackActivity {
  /** A scan into the session runs, or a batch of pages is being prepared. */
  scanning: boolean;
}

/** How many leading papers no further page can change. */
export function settledCount(
  pages: readonly StackPage[],
  paper: PaperTemplate,
  papers: readonly Paper[],
  activity: StackActivity,
): number {
  const templateHasFingerprints = paper.template.some((t) => t != null);
  const firstWithout = templateHasFingerprints ? pages.findIndex((page) => page.fingerprint === undefined) : -1;
  if (!activity.scanning && firstWithout < 0) return papers.length;
  const bound = firstWithout < 0 ? pages.length : firstWithout;
  let settled = 0;
  // A paper is closed once the next paper has begun among the pages already known.
  while (settled + 1 < papers.length && papers[settled + 1]!.first < bound) settled += 1;
  return settled;
}

export interface PinChange {
  index: number;
  start: boolean;
}

/** The start flags that freeze the settled papers and open the first unsettled one. */
export function pinChanges(pages: readonly StackPage[], papers: readonly Paper[], settled: number): PinChange[] {
  const changes: PinChange[] = [];
  for (let i = 0; i < settled; i++) {
    const { first, end } = papers[i]!;
    for (let p = first; p < end; p++) if (pages[p]!.start === undefined) changes.push({ index: p, start: p === first });
  }
  const open = papers[settled];
  if (settled > 0 && open && pages[open.first]!.start === undefined) changes.push({ index: open.first, start: true });
  return changes;
}

export interface StackState extends StackActivity {
  /** A page of the session is going through the upright re-check; nothing is pinned meanwhile. */
  uprightRecheck: boolean;
}

export interface CutStack extends Segmentation {
  settled: number;
  pins: PinChange[];
}

/** Segmentation, settling and pinning of one session's stack, as the session pump runs them. */
export function cutStack(pages: readonly StackPage[], paper: PaperTemplate, state: StackState): CutStack {
  const result = segment(pages, paper);
  const settled = settledCount(pages, paper, result.papers, state);
  const pins = state.uprightRecheck ? [] : pinChanges(pages, result.papers, settled);
  return { ...result, settled, pins };
}
