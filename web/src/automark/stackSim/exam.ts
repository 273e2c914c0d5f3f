/**
 * Printed exams and the pupils' handwriting on them. A school has one look
 * (logo, header, footer) that all its exams share; an exam lays its questions
 * out over its pages with ruled lines, answer boxes, tables, diagrams and
 * tick boxes, and a name box on the first page.
 */
import { type Random, derive, random } from './random';
import { type Plane, type Point, fillRect, strokePath, strokeRect } from './raster';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** One printed element, in millimetres on the sheet. */
export type Mark =
  | { kind: 'fill'; rect: Rect; strength: number }
  | { kind: 'frame'; rect: Rect; line: number }
  | { kind: 'text'; x: number; y: number; width: number; size: number; weight: number; seed: number }
  | { kind: 'path'; points: Point[]; width: number };

/** Where a pupil writes. */
export type AnswerSpace =
  | { kind: 'lines'; x: number; y: number; w: number; lines: number; spacing: number }
  | { kind: 'box'; rect: Rect }
  | { kind: 'table'; rect: Rect; rows: number; cols: number }
  | { kind: 'diagram'; rect: Rect }
  | { kind: 'choice'; boxes: Rect[] };

export interface ExamPage {
  marks: Mark[];
  answers: AnswerSpace[];
  /** Where the name is written; only the first page has one. */
  nameBox?: Rect;
}

export interface School {
  seed: number;
  logo: 'block' | 'crest' | 'ring';
  nameWidth: number;
  footerCode: boolean;
}

export interface Exam {
  seed: number;
  school: School;
  pages: ExamPage[];
}

const left = 15;
const right = 195;
const bottom = 277;

export function makeSchool(seed: number): School {
  const rng = random(derive(seed, 'school'));
  return {
    seed,
    logo: rng.pick(['block', 'crest', 'ring'] as const),
    nameWidth: rng.between(60, 95),
    footerCode: rng.chance(0.6),
  };
}

function header(school: School, examSeed: number, marks: Mark[]): void {
  const rng = random(derive(school.seed, 'header'));
  if (school.logo === 'block') marks.push({ kind: 'fill', rect: { x: left, y: 9, w: 15, h: 15 }, strength: 0.85 });
  else if (school.logo === 'crest') {
    marks.push({ kind: 'frame', rect: { x: left, y: 9, w: 15, h: 15 }, line: 0.8 });
    marks.push({ kind: 'fill', rect: { x: left + 4, y: 13, w: 7, h: 7 }, strength: 0.7 });
  } else {
    const ring: Point[] = [];
    for (let i = 0; i <= 24; i++) {
      const a = (i / 24) * 2 * Math.PI;
      ring.push({ x: left + 7.5 + 6 * Math.cos(a), y: 16.5 + 6 * Math.sin(a) });
    }
    marks.push({ kind: 'path', points: ring, width: 2 });
  }
  marks.push({
    kind: 'text',
    x: 35,
    y: 10,
    width: school.nameWidth,
    size: 4,
    weight: 1,
    seed: derive(school.seed, 'name'),
  });
  marks.push({
    kind: 'text',
    x: 35,
    y: 17.5,
    width: rng.between(40, 70),
    size: 2.2,
    weight: 0.8,
    seed: derive(school.seed, 'address'),
  });
  // The subject and date of the exam sit in the header of every page.
  marks.push({ kind: 'text', x: 135, y: 12, width: 60, size: 2.8, weight: 0.9, seed: derive(examSeed, 'subject') });
  marks.push({ kind: 'fill', rect: { x: left, y: 26.5, w: right - left, h: 0.5 }, strength: 0.9 });
}

function footer(school: School, examSeed: number, index: number, marks: Mark[]): void {
  marks.push({ kind: 'fill', rect: { x: left, y: 283, w: right - left, h: 0.3 }, strength: 0.8 });
  marks.push({
    kind: 'text',
    x: 172,
    y: 285.5,
    width: 23,
    size: 2.3,
    weight: 0.8,
    seed: derive(examSeed, 'page', index),
  });
  if (school.footerCode) {
    marks.push({ kind: 'text', x: left, y: 285.5, width: 45, size: 2, weight: 0.7, seed: derive(school.seed, 'code') });
  }
}

/** A new question's stem; returns the height used. */
function stem(rng: Random, y: number, number: number, marks: Mark[]): number {
  marks.push({ kind: 'text', x: left, y, width: number < 10 ? 5 : 7, size: 3, weight: 1, seed: rng.int(0, 2 ** 31) });
  const rows = rng.int(1, 3);
  for (let r = 0; r < rows; r++) {
    const width = r === rows - 1 ? rng.between(50, 170) : rng.between(150, 171);
    marks.push({ kind: 'text', x: 24, y: y + r * 4.6, width, size: 2.5, weight: 0.85, seed: rng.int(0, 2 ** 31) });
  }
  return rows * 4.6 + 2;
}

type SpaceKind = AnswerSpace['kind'];

function heightOf(kind: SpaceKind, rng: Random): number {
  switch (kind) {
    case 'lines':
      return 8 * rng.int(3, 9);
    case 'box':
      return rng.between(28, 75);
    case 'table':
      return 8 * rng.int(3, 6);
    case 'diagram':
      return rng.between(38, 60);
    case 'choice':
      return rng.chance(0.5) ? 7 : 26;
  }
}

function answerSpace(kind: SpaceKind, rng: Random, y: number, h: number, marks: Mark[]): AnswerSpace {
  const x = 24;
  const w = right - x;
  switch (kind) {
    case 'lines': {
      const lines = Math.max(1, Math.round(h / 8));
      for (let i = 1; i <= lines; i++)
        marks.push({ kind: 'fill', rect: { x, y: y + i * 8, w, h: 0.25 }, strength: 0.55 });
      return { kind, x, y, w, lines, spacing: 8 };
    }
    case 'box': {
      const rect = { x, y, w, h };
      marks.push({ kind: 'frame', rect, line: 0.35 });
      return { kind, rect };
    }
    case 'table': {
      const rows = Math.max(2, Math.round(h / 8));
      const cols = rng.int(2, 5);
      const rect = { x, y, w: rng.between(110, w), h: rows * 8 };
      marks.push({ kind: 'fill', rect: { x, y, w: rect.w, h: 8 }, strength: 0.18 });
      for (let r = 0; r <= rows; r++)
        marks.push({ kind: 'fill', rect: { x, y: y + r * 8, w: rect.w, h: 0.3 }, strength: 0.9 });
      for (let c = 0; c <= cols; c++) {
        marks.push({ kind: 'fill', rect: { x: x + (c * rect.w) / cols - 0.15, y, w: 0.3, h: rect.h }, strength: 0.9 });
      }
      for (let c = 0; c < cols; c++) {
        marks.push({
          kind: 'text',
          x: x + (c * rect.w) / cols + 2,
          y: y + 2.5,
          width: rect.w / cols - 6,
          size: 2.4,
          weight: 0.9,
          seed: rng.int(0, 2 ** 31),
        });
      }
      return { kind, rect, rows, cols };
    }
    case 'diagram': {
      const dw = rng.between(60, 95);
      const rect = { x, y, w: dw, h };
      drawDiagram(rng, rect, marks);
      // Lines beside the figure for the explanation.
      const lines = Math.floor(h / 8);
      for (let i = 1; i <= lines; i++)
        marks.push({ kind: 'fill', rect: { x: x + dw + 8, y: y + i * 8, w: w - dw - 8, h: 0.25 }, strength: 0.55 });
      return { kind, rect };
    }
    case 'choice': {
      const boxes: Rect[] = [];
      const column = h > 10;
      for (let i = 0; i < 4; i++) {
        const box = column ? { x, y: y + i * 6.5, w: 4.5, h: 4.5 } : { x: x + i * 42, y: y + 1, w: 4.5, h: 4.5 };
        boxes.push(box);
        marks.push({ kind: 'frame', rect: box, line: 0.3 });
        marks.push({
          kind: 'text',
          x: box.x + 7,
          y: box.y + 0.8,
          width: rng.between(15, column ? 90 : 30),
          size: 2.4,
          weight: 0.85,
          seed: rng.int(0, 2 ** 31),
        });
      }
      return { kind, boxes };
    }
  }
}

/** A chart's two printed axes along the left and bottom of its box. */
function drawAxes({ x, y, w, h }: Rect, marks: Mark[]): void {
  marks.push({
    kind: 'path',
    points: [
      { x: x + 5, y: y + 2 },
      { x: x + 5, y: y + h - 4 },
      { x: x + w - 2, y: y + h - 4 },
    ],
    width: 0.4,
  });
}

function drawDiagram(rng: Random, rect: Rect, marks: Mark[]): void {
  const { x, y, w, h } = rect;
  const style = rng.int(0, 2);
  if (style === 0) {
    // Axes with ticks and a printed curve.
    drawAxes(rect, marks);
    for (let t = x + 10; t < x + w - 4; t += 6)
      marks.push({ kind: 'fill', rect: { x: t, y: y + h - 5, w: 0.3, h: 2 }, strength: 0.9 });
    const curve: Point[] = [];
    const a = rng.between(0.5, 2);
    for (let i = 0; i <= 30; i++)
      curve.push({
        x: x + 6 + (i / 30) * (w - 10),
        y: y + h - 6 - (h - 10) * Math.abs(Math.sin((i / 30) * a * Math.PI)),
      });
    marks.push({ kind: 'path', points: curve, width: 0.35 });
  } else if (style === 1) {
    // A figure to label: a triangle in a circle.
    const cx = x + w / 2;
    const cy = y + h / 2;
    const r = Math.min(w, h) / 2 - 3;
    marks.push({
      kind: 'path',
      points: [
        { x: cx, y: cy - r },
        { x: cx + r * 0.87, y: cy + r / 2 },
        { x: cx - r * 0.87, y: cy + r / 2 },
        { x: cx, y: cy - r },
      ],
      width: 0.4,
    });
    const ring: Point[] = [];
    for (let i = 0; i <= 36; i++)
      ring.push({ x: cx + r * Math.cos((i / 36) * 2 * Math.PI), y: cy + r * Math.sin((i / 36) * 2 * Math.PI) });
    marks.push({ kind: 'path', points: ring, width: 0.3 });
  } else {
    // A bar chart with grey bars.
    const bars = rng.int(3, 6);
    const bw = (w - 12) / bars;
    for (let b = 0; b < bars; b++) {
      const bh = rng.between(0.2, 0.9) * (h - 8);
      marks.push({ kind: 'fill', rect: { x: x + 8 + b * bw, y: y + h - 4 - bh, w: bw * 0.7, h: bh }, strength: 0.35 });
    }
    drawAxes(rect, marks);
  }
}

const kinds: readonly SpaceKind[] = ['lines', 'lines', 'lines', 'box', 'box', 'table', 'diagram', 'choice', 'choice'];

/** An exam of `pageCount` pages in the school's look. */
export function designExam(school: School, seed: number, pageCount: number): Exam {
  const rng = random(derive(seed, 'exam'));
  const pages: ExamPage[] = [];
  let question = 1;
  for (let index = 0; index < pageCount; index++) {
    const marks: Mark[] = [];
    const answers: AnswerSpace[] = [];
    header(school, seed, marks);
    footer(school, seed, index, marks);
    let y = 31;
    let nameBox: Rect | undefined;
    if (index === 0) {
      marks.push({
        kind: 'text',
        x: left,
        y: 32,
        width: rng.between(100, 170),
        size: 5.5,
        weight: 1,
        seed: rng.int(0, 2 ** 31),
      });
      nameBox = { x: 32, y: 41, w: 88, h: 11 };
      marks.push({
        kind: 'text',
        x: left,
        y: 44.5,
        width: 13,
        size: 2.8,
        weight: 0.9,
        seed: derive(school.seed, 'name-label'),
      });
      marks.push({ kind: 'frame', rect: nameBox, line: 0.4 });
      marks.push({
        kind: 'text',
        x: 125,
        y: 44.5,
        width: 10,
        size: 2.8,
        weight: 0.9,
        seed: derive(school.seed, 'class-label'),
      });
      marks.push({ kind: 'frame', rect: { x: 138, y: 41, w: 57, h: 11 }, line: 0.4 });
      const rows = rng.int(2, 4);
      for (let r = 0; r < rows; r++) {
        marks.push({
          kind: 'text',
          x: left,
          y: 57 + r * 4.2,
          width: r === rows - 1 ? rng.between(40, 150) : 180,
          size: 2.3,
          weight: 0.8,
          seed: rng.int(0, 2 ** 31),
        });
      }
      y = 57 + rows * 4.2 + 5;
    }
    let placed = 0;
    for (;;) {
      let kind = rng.pick(kinds);
      let h = heightOf(kind, rng);
      const room = bottom - y - 16;
      if (h > room) {
        if (room < 16 && placed > 0) break;
        // The page ends with what still fits.
        kind = 'lines';
        h = Math.max(8, Math.floor(room / 8) * 8);
      }
      y += stem(rng, y, question++, marks);
      answers.push(answerSpace(kind, rng, y, h, marks));
      y += h + rng.between(5, 9);
      placed += 1;
    }
    pages.push(nameBox ? { marks, answers, nameBox } : { marks, answers });
  }
  return { seed, school, pages };
}

/** Printed words as rows of glyph-like blocks: what text is to a coarse layout measure. */
function printText(
  plane: Plane,
  x: number,
  y: number,
  width: number,
  size: number,
  weight: number,
  seed: number,
): void {
  const rng = random(seed);
  const xh = size * 0.62;
  let cx = x;
  const end = x + width;
  while (cx < end) {
    const letters = rng.int(1, 9);
    for (let l = 0; l < letters && cx < end; l++) {
      const lw = size * rng.between(0.45, 0.65);
      const tall = rng.chance(0.3);
      const top = tall ? y : y + size - xh;
      fillRect(plane, cx, top, lw * 0.85, tall ? size : xh, weight * rng.between(0.35, 0.6));
      cx += lw;
    }
    cx += size * 0.4;
  }
}

export function printPage(plane: Plane, page: ExamPage, strength = 1): void {
  for (const mark of page.marks) {
    switch (mark.kind) {
      case 'fill':
        fillRect(plane, mark.rect.x, mark.rect.y, mark.rect.w, mark.rect.h, mark.strength * strength);
        break;
      case 'frame':
        strokeRect(plane, mark.rect.x, mark.rect.y, mark.rect.w, mark.rect.h, mark.line, strength);
        break;
      case 'text':
        printText(plane, mark.x, mark.y, mark.width, mark.size, mark.weight * strength, mark.seed);
        break;
      case 'path':
        strokePath(plane, mark.points, mark.width, strength);
        break;
    }
  }
}
