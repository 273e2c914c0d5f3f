/**
 * The total stamp's looks: its texts, its ink and its shape in its own
 * drawing units, for the screen and for print. A renderer scales the drawing
 * uniformly to the stamp's width and turns it by `rotate` degrees about its
 * centre; all text is bold, centred on `x` and set with even-width digits.
 */
import { scoreText } from '../../domain/score';
import { blackInk, stampColor } from './ink';
import type { TotalStyle } from './totalStyle';
import { type PageFraction, type PagePx, type SheetMm, type Size, clamp, fraction } from './units';

export interface StampTexts {
  main: string;
  /** The percentage under the score, for `both`. */
  second: string | null;
}

/** The rounded percentage, which exists only when there is a maximum to divide by. */
export const stampPercent = (earned: number, max: number): number | null =>
  max > 0 ? Math.round((earned / max) * 100) : null;

export function stampTexts(shows: TotalStyle['shows'], earned: number, max: number): StampTexts {
  const score = `${scoreText(earned)}/${scoreText(max)}`;
  const p = stampPercent(earned, max);
  if (p === null) return { main: score, second: null };
  switch (shows) {
    case 'score':
      return { main: score, second: null };
    case 'earned':
      return { main: scoreText(earned), second: null };
    case 'percent':
    case 'percentNumber':
      return { main: `${p}%`, second: null };
    case 'both':
      return { main: score, second: `${p}%` };
  }
}

export interface ShowsOption {
  shows: TotalStyle['shows'];
  label: string;
}

/**
 * The style panel's "Shows" choices, labelled with this paper's numbers.
 * Without a maximum there is no percentage, and so nothing to choose.
 */
export function showsOptions(earned: number, max: number): ShowsOption[] {
  const p = stampPercent(earned, max);
  if (p === null) return [];
  return [
    { shows: 'score', label: `${scoreText(earned)}/${scoreText(max)}` },
    { shows: 'earned', label: scoreText(earned) },
    { shows: 'percent', label: `${p}%` },
    { shows: 'both', label: 'Both' },
  ];
}

/** The older `percentNumber` is offered as the percentage. */
export const chosenShows = (shows: TotalStyle['shows']): TotalStyle['shows'] =>
  shows === 'percentNumber' ? 'percent' : shows;

export interface StampText {
  text: string;
  x: number;
  y: number;
  size: number;
  letterSpacing: number;
}

export type StampFrame =
  | { kind: 'ellipse'; cx: number; cy: number; rx: number; ry: number; strokeWidth: number }
  | { kind: 'rect'; x: number; y: number; width: number; height: number; radius: number; strokeWidth: number };

export interface StampDrawing {
  width: number;
  height: number;
  rotate: number;
  frames: StampFrame[];
  texts: StampText[];
  ink: string;
}

export type Medium = 'screen' | 'print';

const label = 'TOTAL';

function ring(t: StampTexts, medium: Medium): Omit<StampDrawing, 'ink'> {
  const chars = 0.6 * t.main.length;
  const two = t.second !== null;
  const rows =
    medium === 'screen'
      ? two
        ? { label: [36, 13], main: [59, Math.min(21, 78 / chars)], second: [77, 13] }
        : { label: [42, 16], main: [66, Math.min(22, 80 / chars)], second: [0, 0] }
      : two
        ? { label: [40, 7], main: [57, Math.min(14, 78 / chars)], second: [70, 9] }
        : { label: [43, 7.5], main: [62, Math.min(15, 80 / chars)], second: [0, 0] };
  const text = (s: string, [y, size]: number[], letterSpacing = 0): StampText => ({
    text: s,
    x: 50,
    y: y!,
    size: size!,
    letterSpacing,
  });
  return {
    width: 100,
    height: 100,
    rotate: medium === 'screen' ? -2.3 : -3.4,
    frames: [
      { kind: 'ellipse', cx: 50, cy: 50, rx: 45, ry: 42, strokeWidth: 3.5 },
      { kind: 'ellipse', cx: 51, cy: 50.4, rx: 47.5, ry: 44.5, strokeWidth: 1.8 },
    ],
    texts: [
      text(label, rows.label, medium === 'screen' ? 1 : 0.8),
      text(t.main, rows.main),
      ...(t.second === null ? [] : [text(t.second, rows.second)]),
    ],
  };
}

function box(t: StampTexts): Omit<StampDrawing, 'ink'> {
  const width = Math.max(0.6 * t.main.length * 20, 40) + 16;
  const height = t.second === null ? 45 : 58;
  const x = width / 2;
  return {
    width,
    height,
    rotate: -1.5,
    frames: [{ kind: 'rect', x: 2, y: 2, width: width - 4, height: height - 4, radius: 5, strokeWidth: 2.5 }],
    texts: [
      { text: label, x, y: 15, size: 9, letterSpacing: 0.8 },
      { text: t.main, x, y: 37, size: 20, letterSpacing: 0 },
      ...(t.second === null ? [] : [{ text: t.second, x, y: 51, size: 11, letterSpacing: 0 }]),
    ],
  };
}

function plain(t: StampTexts): Omit<StampDrawing, 'ink'> {
  const width = 0.6 * t.main.length * 28 + 8;
  const x = width / 2;
  return {
    width,
    height: t.second === null ? 33 : 50,
    rotate: -2,
    frames: [],
    texts: [
      { text: t.main, x, y: 26, size: 28, letterSpacing: 0 },
      ...(t.second === null ? [] : [{ text: t.second, x, y: 44, size: 14, letterSpacing: 0 }]),
    ],
  };
}

export interface StampInput {
  style: TotalStyle;
  earned: number;
  max: number;
  medium: Medium;
  blackInk?: boolean;
}

export function stampDrawing({ style, earned, max, medium, blackInk: black = false }: StampInput): StampDrawing {
  const texts = stampTexts(style.shows, earned, max);
  const shape = style.look === 'ring' ? ring(texts, medium) : style.look === 'box' ? box(texts) : plain(texts);
  return { ...shape, ink: black ? blackInk : stampColor(style.color, earned, max) };
}

export const stampSizeFactor: Record<TotalStyle['size'], number> = { small: 0.75, medium: 1, large: 1.3 };

const ptToMm = (pt: number) => (pt * 25.4) / 72;

/** Where the stamp is drawn: a page box on screen, or a page placed on a sheet with the print panel's marker size. */
export type StampMedia =
  { medium: 'screen'; box: Size<PagePx> } | { medium: 'print'; box: Size<SheetMm>; markerScale: number };

/**
 * The stamp's width as a share of the page box's width. A ring is 100 units
 * wide, so its width is the clamped base; other shapes grow with their text.
 * In print the box and the plain shapes are drawn 15/22 of their screen size.
 */
export function stampWidth(
  look: TotalStyle['look'],
  drawingWidth: number,
  size: TotalStyle['size'],
  media: StampMedia,
): PageFraction {
  const shapeScale = media.medium === 'print' && look !== 'ring' ? 15 / 22 : 1;
  const base =
    media.medium === 'screen'
      ? clamp(0.15 * media.box.width, 56, 104)
      : clamp(0.25 * media.box.width, ptToMm(112), ptToMm(156)) * media.markerScale;
  return fraction((base * (drawingWidth / 100) * shapeScale * stampSizeFactor[size]) / media.box.width);
}
