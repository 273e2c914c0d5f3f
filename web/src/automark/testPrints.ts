/**
 * Page fingerprints for the stack's tests, made directly rather than from
 * images: a printed paper of a few pages, and pupils' pages that are the
 * print plus that pupil's handwriting (plus, for each scan, some noise).
 * Small and exact, so a test shows one fault at a time.
 */
import { type Fingerprint, fingerprintLength } from './fingerprint';
import { seededRandom } from '../lib/seededRandom';
import type { PaperTemplate } from './paperTemplate';

function pattern(seed: number): Float64Array {
  const next = seededRandom(seed);
  return Float64Array.from({ length: fingerprintLength }, () => next() - 0.5);
}

function normalised(v: Float64Array): Fingerprint {
  let mean = 0;
  for (const x of v) mean += x / v.length;
  let length = 0;
  for (let i = 0; i < v.length; i++) {
    v[i] = v[i]! - mean;
    length += v[i]! * v[i]!;
  }
  length = Math.sqrt(length);
  return v.map((x) => x / length) as Fingerprint;
}

const printOf = (page: number) => normalised(pattern(1000 + page));

/** The template of a paper of `pages` pages. */
export const testTemplate = (pages: number): PaperTemplate => ({
  pageCount: pages,
  template: Array.from({ length: pages }, (_, j) => printOf(j)),
});

export interface PrintOptions {
  /** How much the pupil wrote, against the print's 1. */
  ink?: number;
  /** Which scan of the sheet: another scan of the same sheet differs only by noise. */
  scan?: number;
}

/** Template page `page` as pupil `pupil` filled it in, as one scan saw it. */
export function pupilPage(page: number, pupil: number, { ink = 0.6, scan = 0 }: PrintOptions = {}): Fingerprint {
  const print = printOf(page);
  const hand = normalised(pattern(pupil * 100 + page));
  const noise = normalised(pattern(50_000 + pupil * 1000 + page * 10 + scan));
  return normalised(print.map((x, i) => x + ink * hand[i]! + 0.1 * noise[i]!));
}

/** A sheet with nothing on it but the scanner's noise. */
export const blankPage = (seed: number): Fingerprint => normalised(pattern(90_000 + seed).map((x) => 0.01 * x));
