/**
 * Cutting a scanned stack into papers with the paper template: each page's
 * similarity to each template page feeds a hidden-state model (position j of
 * a paper, or an extra sheet at position j) solved by the Viterbi method,
 * with the teacher's start flags as hard constraints. Then settling (which
 * papers no further page can change) and pinning (the start flags that
 * freeze them).
 *
 * A page scores by how much more it looks like one template page than like
 * the best other one. Every page of a paper shares its header and footer,
 * and handwriting lowers the likeness to every page alike, so an absolute
 * threshold on the first-page likeness misses written first pages; the
 * difference does not. The clean template still differs from a written copy,
 * so the cut then learns the stack's own picture of every template page from
 * the pages it put there and cuts again, until the cut holds. A pass
 * backwards beside the Viterbi pass gives, for every page, how much less
 * likely the best division is in which that page opens a paper or does not:
 * a cut with a small margin is one the teacher is asked to check, and one
 * that settles only with a wide margin.
 *
 * Pinning writes soft flags (`pinned`): a later segmentation that is clearly
 * better without them lifts them. Blank pages the caller sets aside take no
 * state and belong to no paper.
 *
 * One module past the usual length: scoring, learning, the model and its
 * margins share the same tables, kept between runs, and the settling rules
 * read the margins the model leaves. It runs on every change of a scan
 * session, so the inner loops work on typed arrays and make no per-page
 * objects.
 */
import { gridColumns, gridRows, similarity } from './fingerprint';
import type { PaperTemplate } from './paperTemplate';

export interface StackPage {
  /** Absent: not computed yet; null: the image could not be read. */
  fingerprint?: ArrayLike<number> | null;
  /** True: a paper starts here; false: it does not; absent: the model decides. */
  start?: boolean;
  /** The start flag was written by pinning, not by the teacher: a clearly better cut may lift it. */
  pinned?: boolean;
  /** A blank page the teacher has not brought back: part of no paper. */
  setAside?: boolean;
}

/** A run of consecutive pages, [first, end), by stack position. */
export interface Paper {
  first: number;
  end: number;
  firstPageFound: boolean | null;
  /** Stack positions of its pages in the paper's order; set-aside pages left out. */
  pages: number[];
  /** The template position of each entry of `pages`. */
  positions: (number | null)[];
  /** Another division, with this paper opening or ending elsewhere, is nearly as likely. */
  uncertain: boolean;
}

export interface Calibration {
  threshold: number;
  weight: number;
}

export interface Segmentation {
  papers: Paper[];
  /** The first-page test; null when the template's first page has no fingerprint. */
  calibration: Calibration | null;
  /** Stack positions of the pages set aside. */
  setAside: number[];
  /** Stack positions whose pinned flag this cut overrides, so pinning lifts them. */
  lifted: number[];
}

const startFirst = Math.log(0.95);
const toNext = Math.log(0.93);
const toFirst = Math.log(0.02);
const toSkip = Math.log(0.02);
const toFirstFromLast = Math.log(0.97);
const toExtra = Math.log(0.03);
const firstPageScoreMin = -8;
const firstPageScoreMax = 15;
const relativeScoreMax = 8;
// The typical page scores this much at its own position and as much below elsewhere; twice
// as much at the first position, whose evidence is what the cuts rest on.
const relativeTarget = 4;
const firstRelativeTarget = 8;
/** What a first page that looks like page k + 1 (k > 0) loses beyond its lead, per k. */
const lateFirstPage = 3;
/**
 * The share of the first-page test of the template (likeness far below the
 * stack's first pages) that still counts against a first page.
 */
const absoluteShare = 0.25;
// The lead of a page's best template page over its second best, when too few pages show it.
const defaultLead = 0.15;
const minLead = 0.02;
const leadSamples = 4;
/** A cut less than e^3 (about 20) times likelier than the best other division is one to check. */
export const uncertainMargin = 3;
/** While pages are coming, a paper settles only when its cut leads the alternatives by this much. */
export const settleMargin = 6;
/** A pinned cut gives way when a division without it is this much likelier. */
export const liftMargin = 4;
// Two paths whose steps are the same probabilities in another order are equally likely, but
// their sums can differ in the last bits, and by how much depends on what the stack held
// before them (a start flag written in earlier changes that). Sums this close count as equal,
// so such ties always go the same way and pinning a settled paper never moves a later cut.
const tieTolerance = 1e-9;

/** Pages of one position that teach the stack's own picture of that template page, at most. */
const learnedPerPosition = 48;
/** The server's template page counts as this many pages in the stack's own picture of it. */
const templatePrior = 3;

// Kept between runs and grown as stacks grow. NaN in `sims` marks "no similarity".
// Rows are model pages: the stack without its set-aside pages.
let sims = new Float64Array(0);
/**
 * Each page's likeness to the stack's own picture of each template page,
 * less its likeness to the first such picture present (only differences
 * between positions are scored). NaN where there is none.
 */
let learned = new Float64Array(0);
/** The table the scores are taken from: `sims`, or `learned` once the stack has taught it. */
let active = sims;
let pictures = new Float64Array(0);
let lastPath = new Int32Array(0);
let scores = new Float64Array(0);
let back = new Int32Array(0);
/** Best score of a path ending in each state of each page, emission included. */
let forward = new Float64Array(0);
let path = new Int32Array(0);
let startMargins = new Float64Array(0);
let firstSims = new Float64Array(0);
let leads = new Float64Array(0);
let prev = new Float64Array(0);
let next = new Float64Array(0);
let allowed = new Uint8Array(0);
let modelIndex = new Int32Array(0);

function reserve(pages: number, n: number) {
  if (sims.length < pages * n) {
    sims = new Float64Array(pages * n * 2);
    learned = new Float64Array(pages * n * 2);
    scores = new Float64Array(pages * n * 2);
  }
  if (pictures.length < n * pictureLength) pictures = new Float64Array(n * pictureLength);
  if (lastPath.length < pages) lastPath = new Int32Array(pages * 2);
  if (back.length < pages * 2 * n) {
    back = new Int32Array(pages * 4 * n);
    forward = new Float64Array(pages * 4 * n);
    allowed = new Uint8Array(pages * 4 * n);
  }
  if (path.length < pages) {
    path = new Int32Array(pages * 2);
    startMargins = new Float64Array(pages * 2);
    firstSims = new Float64Array(pages * 2);
    leads = new Float64Array(pages * 2);
    modelIndex = new Int32Array(pages * 2);
  }
  if (prev.length < 2 * n) {
    prev = new Float64Array(2 * n);
    next = new Float64Array(2 * n);
  }
}

/** The stack positions that take part in the model, in order. */
function modelPages(pages: readonly StackPage[]): number {
  let m = 0;
  for (let p = 0; p < pages.length; p++) if (!pages[p]!.setAside) modelIndex[m++] = p;
  return m;
}

/**
 * s(p, j) for every page and template page, row by row, NaN where the page or
 * the template page has no fingerprint. Set-aside pages have no row. The
 * returned view is overwritten by the next call.
 */
export function similarityTable(pages: readonly StackPage[], paper: PaperTemplate): Float64Array {
  const n = Math.max(1, paper.pageCount);
  reserve(pages.length, n);
  const count = modelPages(pages);
  for (let m = 0; m < count; m++) {
    const fingerprint = pages[modelIndex[m]!]!.fingerprint;
    for (let j = 0; j < n; j++) {
      const t = paper.template[j];
      sims[m * n + j] = fingerprint && t ? similarity(fingerprint, t) : NaN;
    }
  }
  return sims.subarray(0, count * n);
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

/** The best and second-best similarity of a row, and where the best is; the count of present ones. */
function topTwo(row: number, n: number) {
  let top = -Infinity;
  let second = -Infinity;
  let at = -1;
  let present = 0;
  for (let j = 0; j < n; j++) {
    const s = active[row + j]!;
    if (Number.isNaN(s)) continue;
    present += 1;
    if (s > top) {
      second = top;
      top = s;
      at = j;
    } else if (s > second) second = s;
  }
  return { top, second, at, present };
}

/**
 * How far a page's best template page typically leads its second best on
 * this stack: the scale of the relative scores. The median keeps a few
 * foreign or blank pages from moving it.
 */
function typicalLead(pages: number, n: number): number {
  let count = 0;
  for (let p = 0; p < pages; p++) {
    const { top, second, present } = topTwo(p * n, n);
    if (present >= 2) leads[count++] = top - second;
  }
  if (count < leadSamples) return defaultLead;
  const sorted = leads.subarray(0, count).sort();
  return Math.max(minLead, sorted[Math.floor(count / 2)]!);
}

/** At most this many rounds of learning the stack's own pictures and cutting again. */
const learningRounds = 4;
// The stack's own pictures are compared at half the width: two neighbouring cells of a row
// to one. The rounds then cost a little over a third of the first comparison, and rows
// (the lines of print and writing) keep their full height.
const coarseColumns = gridColumns / 2;
const pictureLength = coarseColumns * gridRows;
/** Each fingerprint at half the width, made once: a fingerprint never changes. */
const coarseCache = new WeakMap<ArrayLike<number>, Float64Array>();

function coarse(fingerprint: ArrayLike<number>): Float64Array {
  let made = coarseCache.get(fingerprint);
  if (made) return made;
  made = new Float64Array(pictureLength);
  for (let k = 0; k < pictureLength; k++) made[k] = fingerprint[2 * k]! + fingerprint[2 * k + 1]!;
  coarseCache.set(fingerprint, made);
  return made;
}

function dot(a: ArrayLike<number>, b: ArrayLike<number>): number {
  let s0 = 0;
  let s1 = 0;
  let s2 = 0;
  let s3 = 0;
  for (let k = 0; k < pictureLength; k += 4) {
    s0 += a[k]! * b[k]!;
    s1 += a[k + 1]! * b[k + 1]!;
    s2 += a[k + 2]! * b[k + 2]!;
    s3 += a[k + 3]! * b[k + 3]!;
  }
  return s0 + s1 + s2 + s3;
}

function samePath(count: number): boolean {
  for (let m = 0; m < count; m++) if (path[m] !== lastPath[m]) return false;
  return true;
}

/** Answers whether there are two template pages to tell apart. */
function canLearn(n: number, paper: PaperTemplate): boolean {
  let present = 0;
  for (let j = 0; j < n; j++) if (paper.template[j]) present += 1;
  return present >= 2;
}

/**
 * The stack's own picture of each template page: the pages the current cut
 * puts there, with the server's page counted as a few of them. Every
 * pupil's copy of a page carries the same print and handwriting in the
 * same answer spaces, so the stack's picture of a page looks more like a
 * written copy than the clean template does. Fills `learned`.
 */
function learnFromStack(pages: readonly StackPage[], count: number, n: number, paper: PaperTemplate): boolean {
  const length = pictureLength;
  let reference = -1;
  const taken = new Int32Array(n);
  const templates = paper.template.map((t, j) => (t && j < n ? coarse(t) : null));
  for (let j = 0; j < n; j++) {
    const t = templates[j];
    if (!t) continue;
    if (reference < 0) reference = j;
    const at = j * length;
    for (let i = 0; i < length; i++) pictures[at + i] = templatePrior * t[i]!;
  }
  for (let m = 0; m < count; m++) {
    const state = path[m]!;
    if (state >= n || !templates[state] || taken[state]! >= learnedPerPosition) continue;
    const fingerprint = pages[modelIndex[m]!]!.fingerprint;
    if (!fingerprint) continue;
    taken[state] = taken[state]! + 1;
    const page = coarse(fingerprint);
    const at = state * length;
    for (let i = 0; i < length; i++) pictures[at + i] = pictures[at + i]! + page[i]!;
  }
  const views = Array.from({ length: n }, (_, j) => pictures.subarray(j * length, (j + 1) * length));
  for (let j = 0; j < n; j++) {
    if (!templates[j]) continue;
    const size = Math.sqrt(dot(views[j]!, views[j]!));
    for (let i = 0; i < length; i++) views[j]![i] = views[j]![i]! / size;
  }
  // A picture that has come to look more like another template page than its own has
  // learned a wrong cut (pages of one position taken for another's): keep the scores before.
  for (let j = 0; j < n; j++) {
    if (!templates[j]) continue;
    const own = dot(views[j]!, templates[j]!);
    for (let k = 0; k < n; k++) if (k !== j && templates[k] && dot(views[j]!, templates[k]!) >= own) return false;
  }
  // Differences to the reference picture: one product fewer per page, the same scores.
  const ref = views[reference]!;
  for (let j = 0; j < n; j++) {
    if (j === reference || !templates[j]) continue;
    for (let i = 0; i < length; i++) views[j]![i] = views[j]![i]! - ref[i]!;
  }
  for (let m = 0; m < count; m++) {
    const fingerprint = pages[modelIndex[m]!]!.fingerprint;
    const page = fingerprint ? coarse(fingerprint) : null;
    const row = m * n;
    for (let j = 0; j < n; j++) {
      learned[row + j] = !page || !templates[j] ? NaN : j === reference ? 0 : dot(page, views[j]!);
    }
  }
  return true;
}

function scorePages(pages: number, n: number, calibration: Calibration | null) {
  const lead = typicalLead(pages, n);
  for (let p = 0; p < pages; p++) {
    const row = p * n;
    const { top, second, at, present } = topTwo(row, n);
    for (let j = 0; j < n; j++) {
      const s = present >= 2 ? active[row + j]! : sims[row + j]!;
      if (present >= 2) {
        const other = j === at ? second : top;
        const weight = (j === 0 ? firstRelativeTarget : relativeTarget) / lead;
        // A paper whose first sheet is lost begins with its second page far more often than
        // with a later one: a first page looking like a later page counts further against.
        const late = j === 0 && at > 1 ? lateFirstPage * (at - 1) : 0;
        const s0 = sims[row]!;
        const absolute =
          j === 0 && calibration && calibration.weight > 15 && !Number.isNaN(s0)
            ? absoluteShare * Math.min(0, calibration.weight * (s0 - calibration.threshold))
            : 0;
        scores[row + j] = Number.isNaN(s)
          ? 0
          : Math.min(relativeScoreMax, Math.max(-relativeScoreMax - late, weight * (s - other) - late)) +
            Math.max(-relativeScoreMax, absolute);
      } else if (j === 0 && calibration && !Number.isNaN(s)) {
        scores[row] = Math.min(
          firstPageScoreMax,
          Math.max(firstPageScoreMin, calibration.weight * (s - calibration.threshold)),
        );
      } else scores[row + j] = 0;
    }
  }
}

/** Whether a page looks like the template's first page: more than like any other, or past the threshold. */
function firstPageFound(m: number, n: number, calibration: Calibration | null): boolean | null {
  const s0 = sims[m * n]!;
  if (!calibration || Number.isNaN(s0)) return null;
  const { at, present } = topTwo(m * n, n);
  return present >= 2 ? at === 0 : s0 >= calibration.threshold;
}

/** Writes which states each model page may take under its start flags (soft ones too when asked). */
function constrain(pages: readonly StackPage[], count: number, n: number, soft: boolean) {
  const states = 2 * n;
  for (let m = 0; m < count; m++) {
    const page = pages[modelIndex[m]!]!;
    const start = page.pinned && !soft ? undefined : page.start;
    const row = m * states;
    for (let s = 0; s < states; s++) {
      let ok = true;
      if (m === 0 && s >= n) ok = false;
      if (start === true && s !== 0) ok = false;
      if (start === false && m > 0 && s === 0) ok = false;
      allowed[row + s] = ok ? 1 : 0;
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

const emission = (m: number, s: number, n: number) => (s < n ? scores[m * n + s]! : 0);

/**
 * States 0..n-1 are positions of a paper; n..2n-1 an extra sheet at position
 * state - n. Fills `path` and answers the best path's log probability.
 */
function viterbi(count: number, n: number): number {
  const states = 2 * n;
  const startOther = Math.log(0.05 / n);
  for (let s = 0; s < states; s++) {
    const value = s === 0 ? startFirst + scores[0]! : s < n ? startOther + scores[s]! : -Infinity;
    prev[s] = allowed[s] ? value : -Infinity;
    forward[s] = prev[s]!;
  }

  for (let m = 1; m < count; m++) {
    const backRow = m * states;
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
    for (let s = 0; s < states; s++) {
      next[s] = allowed[backRow + s] ? next[s]! + emission(m, s, n) : -Infinity;
      forward[backRow + s] = next[s]!;
    }
    const swap = prev;
    prev = next;
    next = swap;
  }

  let state = 0;
  for (let s = 1; s < states; s++) if (prev[s]! > prev[state]! + tieTolerance) state = s;
  const best = prev[state]!;
  for (let m = count - 1; m >= 0; m--) {
    path[m] = state;
    if (m > 0) state = back[m * states + state]!;
  }
  return best;
}

/**
 * For every model page, how much less likely the best division is in which
 * the page does the opposite of what the best path does (opens a paper where
 * it does not, or not where it does): max-marginals from a backward pass
 * joined with the Viterbi pass's forward scores. Infinity where a flag
 * forbids the opposite.
 */
function margins(count: number, n: number, best: number) {
  const states = 2 * n;
  // prev holds the backward scores of page m + 1 (emission included), next those of page m.
  prev.fill(0, 0, states);
  for (let m = count - 1; m >= 0; m--) {
    const row = m * states;
    if (m < count - 1) {
      for (let s = 0; s < states; s++) {
        const t = s < n ? s : s - n;
        let value: number;
        if (t === n - 1) value = toFirstFromLast + prev[0]!;
        else {
          value = Math.max(toNext + prev[t + 1]!, toFirst + prev[0]!);
          if (t + 2 < n) value = Math.max(value, toSkip + prev[t + 2]!);
        }
        next[s] = Math.max(value, toExtra + prev[n + t]!);
      }
    } else next.fill(0, 0, states);
    let opening = -Infinity;
    let other = -Infinity;
    for (let s = 0; s < states; s++) {
      const through = forward[row + s]! + next[s]!;
      if (s === 0) opening = through;
      else other = Math.max(other, through);
    }
    startMargins[m] = best - (path[m] === 0 ? other : opening);
    // Backward scores of page m with its own emission, for page m - 1.
    for (let s = 0; s < states; s++) prev[s] = allowed[row + s] ? next[s]! + emission(m, s, n) : -Infinity;
  }
}

interface Cut {
  best: number;
  path: Int32Array;
  startMargins: Float64Array;
}

function solve(pages: readonly StackPage[], count: number, n: number, soft: boolean): Cut {
  constrain(pages, count, n, soft);
  const best = viterbi(count, n);
  margins(count, n, best);
  return { best, path: path.slice(0, count), startMargins: startMargins.slice(0, count) };
}

/** Soft flags the cut disagrees with, by model page. */
function contradicted(pages: readonly StackPage[], count: number, cut: Cut): number[] {
  const out: number[] = [];
  for (let m = 0; m < count; m++) {
    const page = pages[modelIndex[m]!]!;
    if (!page.pinned || page.start === undefined) continue;
    const opens = m === 0 || cut.path[m] === 0;
    if (page.start !== opens && !(m === 0 && page.start === false)) out.push(m);
  }
  return out;
}

/** The template position of a page: its state's, or for an extra sheet the page it looks most like. */
function positionOf(state: number, n: number, looks: number): number {
  if (state < n) return state;
  return looks >= 0 ? looks : state - n;
}

/** The most likely division of the stack into papers. */
export function segment(pages: readonly StackPage[], paper: PaperTemplate): Segmentation & { margins: Float64Array } {
  const n = Math.max(1, paper.pageCount);
  similarityTable(pages, paper);
  const count = modelPages(pages);
  const setAside: number[] = [];
  for (let p = 0; p < pages.length; p++) if (pages[p]!.setAside) setAside.push(p);
  const calibration = calibrate(count, paper, n);
  if (count === 0) return { papers: [], calibration, setAside, lifted: [], margins: new Float64Array(0) };
  active = sims;
  scorePages(count, n, calibration);
  constrain(pages, count, n, false);
  let best = viterbi(count, n);
  if (canLearn(n, paper)) {
    // Learn, cut again, and stop once a round leaves the cut as it was.
    for (let round = 0; round < learningRounds; round++) {
      if (!learnFromStack(pages, count, n, paper)) break;
      active = learned;
      scorePages(count, n, calibration);
      lastPath.set(path.subarray(0, count));
      best = viterbi(count, n);
      if (samePath(count)) break;
    }
  }

  // The last pass above is the cut under the teacher's flags alone.
  margins(count, n, best);
  let cut: Cut = { best, path: path.slice(0, count), startMargins: startMargins.slice(0, count) };
  let lifted: number[] = [];
  const against = contradicted(pages, count, cut);
  if (against.length > 0) {
    const pinned = solve(pages, count, n, true);
    if (cut.best - pinned.best > liftMargin) lifted = against.map((m) => modelIndex[m]!);
    else cut = pinned;
  }

  const papers: Paper[] = [];
  let order: { page: number; position: number; looks: number }[] = [];
  const close = () => {
    const last = papers[papers.length - 1];
    if (!last) return;
    // A paper opening with a later page (its first sheet lost) puts that page where it looks
    // to belong, when the rest of the paper comes after it.
    const head = order[0]!;
    if (last.firstPageFound === false && head.looks > 0 && order.every((o) => o === head || o.position > head.looks))
      head.position = head.looks;
    // Template order; two copies of one page (a sheet fed twice) in stack order, so the repeat
    // follows its first pass whichever of the two the model took for the extra sheet.
    order.sort((a, b) => a.position - b.position || a.page - b.page);
    last.pages = order.map((o) => o.page);
    last.positions = order.map((o) => o.position);
    order = [];
  };
  for (let m = 0; m < count; m++) {
    const p = modelIndex[m]!;
    const state = cut.path[m]!;
    if (m === 0 || state === 0) {
      close();
      const last = papers[papers.length - 1];
      if (last) last.end = p;
      papers.push({
        first: p,
        end: pages.length,
        firstPageFound: firstPageFound(m, n, calibration),
        pages: [],
        positions: [],
        uncertain: m > 0 && cut.startMargins[m]! < uncertainMargin,
      });
    } else if (cut.startMargins[m]! < uncertainMargin) papers[papers.length - 1]!.uncertain = true;
    const hasFingerprint = pages[p]!.fingerprint != null;
    const looks = hasFingerprint ? topTwo(m * n, n).at : -1;
    order.push({ page: p, position: positionOf(state, n, looks), looks });
  }
  close();
  // A lost or extra sheet on each side of a cut is the mark of a cut in the wrong place: the
  // model may be sure of it, but the teacher is asked to check both papers.
  const irregular = papers.map((p) => p.positions.length !== n || p.positions.some((at, i) => at !== i));
  // A paper whose last page comes twice: a sheet fed twice, or the next paper's sheet after its
  // first was lost. The pages cannot tell which; the teacher can.
  for (const p of papers) {
    const k = p.positions.length;
    if (n > 1 && k >= 2 && p.positions[k - 1] === p.positions[k - 2]) p.uncertain = true;
  }
  for (let i = 0; i + 1 < papers.length; i++) {
    if (irregular[i] && irregular[i + 1]) papers[i]!.uncertain = papers[i + 1]!.uncertain = true;
  }
  return { papers, calibration, setAside, lifted, margins: cut.startMargins };
}

export interface StackActivity {
  /** A scan into the session runs, or a batch of pages is being prepared. */
  scanning: boolean;
  /**
   * The teacher has said the stack is whole (Mark, starting it again,
   * leaving it). False: the last paper stays open even while no scan runs.
   * Absent: the stack counts as whole once no scan runs.
   */
  complete?: boolean;
}

/**
 * How many leading papers no further page can change. While the stack is not
 * whole, a paper settles only once the next paper has begun among the pages
 * already fingerprinted, enough pages show the template for the scores'
 * scale to hold, and its cuts lead every alternative by `settleMargin`
 * (pinned papers stay settled unless their pins are lifted).
 */
export function settledCount(
  pages: readonly StackPage[],
  paper: PaperTemplate,
  cut: Pick<Segmentation, 'papers' | 'lifted'> & { margins?: ArrayLike<number> },
  activity: StackActivity,
): number {
  const { papers } = cut;
  const templateHasFingerprints = paper.template.some((t) => t != null);
  const firstWithout = templateHasFingerprints ? pages.findIndex((page) => page.fingerprint === undefined) : -1;
  const complete = activity.complete ?? !activity.scanning;
  if (complete && firstWithout < 0) return papers.length;
  const bound = firstWithout < 0 ? pages.length : firstWithout;
  const n = Math.max(1, paper.pageCount);
  let known = 0;
  for (let p = 0; p < bound; p++) if (!pages[p]!.setAside && pages[p]!.fingerprint) known += 1;
  const calibrated = !templateHasFingerprints || known >= 2 * n;
  const lifted = new Set(cut.lifted);

  // Model-page margins by stack position.
  const margin = new Map<number, number>();
  if (cut.margins) {
    let m = 0;
    for (let p = 0; p < pages.length; p++) if (!pages[p]!.setAside) margin.set(p, cut.margins[m++]!);
  }
  const firm = (p: number) => {
    const page = pages[p]!;
    if (lifted.has(p)) return false;
    if (page.start !== undefined) return true;
    return !templateHasFingerprints || (calibrated && (margin.get(p) ?? Infinity) >= settleMargin);
  };

  let settled = 0;
  // A paper is closed once the next paper has begun among the pages already known.
  while (settled + 1 < papers.length && papers[settled + 1]!.first < bound) {
    if (!papers[settled]!.pages.every(firm) || !firm(papers[settled + 1]!.first)) break;
    settled += 1;
  }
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
    const { first, pages: own } = papers[i]!;
    for (const p of own) if (pages[p]!.start === undefined) changes.push({ index: p, start: p === first });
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
  /** Flags to write, as pinned (soft) flags. */
  pins: PinChange[];
  /** Stack positions whose pinned flag is to be taken away. */
  lifts: number[];
}

/** Segmentation, settling and pinning of one session's stack, as the session pump runs them. */
export function cutStack(pages: readonly StackPage[], paper: PaperTemplate, state: StackState): CutStack {
  const { margins: pageMargins, ...result } = segment(pages, paper);
  const settled = settledCount(pages, paper, { ...result, margins: pageMargins }, state);
  if (state.uprightRecheck) return { ...result, settled, pins: [], lifts: [] };
  // Pins go on the pages as the cut sees them, so a lifted flag counts as absent.
  const lifted = new Set(result.lifted);
  const seen = pages.map((p, i) => (lifted.has(i) ? { ...p, start: undefined } : p));
  const pins = pinChanges(seen, result.papers, settled);
  const pinned = new Set(pins.map((c) => c.index));
  return { ...result, settled, pins, lifts: result.lifted.filter((i) => !pinned.has(i)) };
}
