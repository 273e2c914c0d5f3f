/**
 * The pupils' handwriting on their copies: each writer fills the answer
 * spaces in their own amount, from nearly nothing to every line, with joined-up
 * words along the lines, sketches in boxes and diagrams, ticks in the boxes
 * and now and then a crossing-out. The same writer and page always give the
 * same ink, so a paper scanned twice carries the same writing.
 */
import type { ExamPage, Rect } from './exam';
import { type Random, derive, random } from './random';
import { type Plane, type Point, strokePath } from './raster';

/** How a pupil writes: how much, and with what. */
export interface Writer {
  seed: number;
  /** 0: leaves nearly everything blank; 1: fills every answer space. */
  diligence: number;
  penWidth: number;
  penStrength: number;
  slant: number;
  /** Blue or black ballpoint, or pencil. */
  penColour: [number, number, number];
  /** Whether the pupil wrote a name in the name box. */
  writesName: boolean;
}

const penColours: [number, number, number][] = [
  [30, 50, 150],
  [25, 25, 40],
  [20, 40, 110],
  [95, 95, 100],
];

export function makeWriter(
  rng: Random,
  seed: number,
  writesName: boolean,
  range?: { min: number; max: number },
): Writer {
  // A few pupils hand in nearly blank papers; the rest spread from a little to everything.
  const diligence = range
    ? rng.between(range.min, range.max)
    : rng.chance(0.1)
      ? rng.between(0, 0.12)
      : rng.between(0.2, 1);
  return {
    seed,
    diligence,
    penWidth: rng.between(0.35, 0.65),
    penStrength: rng.between(0.65, 1),
    slant: rng.between(-0.1, 0.35),
    penColour: rng.pick(penColours),
    writesName,
  };
}

interface Pen {
  rng: Random;
  width: number;
  strength: number;
  slant: number;
}

/** Joined-up words along a baseline, from x for at most `width` mm. */
function handwrite(plane: Plane, pen: Pen, x: number, baseline: number, width: number, xh: number): void {
  const { rng } = pen;
  const end = x + width;
  let cx = x + rng.between(0, 2);
  while (cx < end - xh) {
    const letters = rng.int(1, 8);
    const points: Point[] = [{ x: cx, y: baseline - xh * 0.3 }];
    for (let l = 0; l < letters && cx < end; l++) {
      const lw = xh * rng.between(0.6, 1.05);
      const rise = rng.chance(0.22) ? 2.1 : rng.between(0.7, 1.1);
      const fall = rng.chance(0.1) ? -0.9 : rng.between(0, 0.12);
      const peak = baseline - xh * rise;
      const low = baseline + xh * fall;
      points.push({ x: cx + lw * 0.3 + pen.slant * xh * rise, y: peak + rng.normal() * 0.08 * xh });
      points.push({ x: cx + lw * 0.65 - pen.slant * xh * fall, y: low + rng.normal() * 0.08 * xh });
      points.push({ x: cx + lw, y: baseline - xh * rng.between(0.3, 0.6) });
      cx += lw;
    }
    strokePath(plane, points, pen.width, pen.strength * rng.between(0.85, 1));
    cx += xh * rng.between(0.7, 1.5);
  }
}

/** A quick sketch: a few free strokes over the area, as pupils draw a figure or a working. */
function sketch(plane: Plane, pen: Pen, rect: Rect, strokes: number): void {
  const { rng } = pen;
  for (let s = 0; s < strokes; s++) {
    const points: Point[] = [];
    let px = rect.x + rng.between(0.1, 0.9) * rect.w;
    let py = rect.y + rng.between(0.1, 0.9) * rect.h;
    const steps = rng.int(2, 8);
    for (let i = 0; i <= steps; i++) {
      points.push({ x: px, y: py });
      px = Math.min(rect.x + rect.w, Math.max(rect.x, px + rng.normal() * rect.w * 0.15));
      py = Math.min(rect.y + rect.h, Math.max(rect.y, py + rng.normal() * rect.h * 0.15));
    }
    strokePath(plane, points, pen.width, pen.strength);
  }
}

function fillShare(rng: Random, diligence: number): number {
  return Math.min(1, Math.max(0, diligence + rng.normal() * 0.18));
}

/** A pupil's writing on one page of the exam. The same writer and page always give the same ink. */
export function writeAnswers(plane: Plane, page: ExamPage, writer: Writer, pageIndex: number, name: string): void {
  const rng = random(derive(writer.seed, 'page', pageIndex));
  const pen: Pen = { rng, width: writer.penWidth, strength: writer.penStrength, slant: writer.slant };
  if (page.nameBox && writer.writesName) {
    const box = page.nameBox;
    // The name's length follows the name, so different pupils' name boxes differ a little.
    handwrite(plane, pen, box.x + 2, box.y + box.h - 3, Math.min(box.w - 4, name.length * 2.6), 3.2);
  }
  for (const space of page.answers) {
    const share = fillShare(rng, writer.diligence);
    if (share < 0.04) continue;
    switch (space.kind) {
      case 'lines': {
        const count = Math.min(space.lines, Math.round(share * space.lines * rng.between(0.8, 1.25)));
        for (let i = 0; i < count; i++) {
          const width = space.w * (i === count - 1 ? rng.between(0.15, 0.9) : rng.between(0.75, 1));
          handwrite(
            plane,
            pen,
            space.x,
            space.y + (i + 1) * space.spacing - 1,
            width,
            space.spacing * rng.between(0.28, 0.36),
          );
        }
        break;
      }
      case 'box': {
        const { rect } = space;
        const capacity = Math.floor((rect.h - 4) / 8);
        const count = Math.min(capacity, Math.round(share * capacity * rng.between(0.8, 1.2)));
        for (let i = 0; i < count; i++) {
          const width = (rect.w - 6) * (i === count - 1 ? rng.between(0.2, 0.9) : rng.between(0.6, 1));
          handwrite(plane, pen, rect.x + 3, rect.y + 8 + i * 8, width, rng.between(2.2, 3));
        }
        if (share > 0.3 && rng.chance(0.35))
          sketch(
            plane,
            pen,
            { x: rect.x + rect.w * 0.55, y: rect.y + 3, w: rect.w * 0.4, h: rect.h - 6 },
            rng.int(3, 10),
          );
        break;
      }
      case 'table': {
        const { rect, rows, cols } = space;
        for (let r = 1; r < rows; r++) {
          for (let c = 0; c < cols; c++) {
            if (!rng.chance(share)) continue;
            const cw = rect.w / cols;
            handwrite(plane, pen, rect.x + c * cw + 1.5, rect.y + (r + 1) * 8 - 2, cw * rng.between(0.3, 0.8), 2.4);
          }
        }
        break;
      }
      case 'diagram':
        if (rng.chance(Math.min(1, share + 0.2)))
          sketch(plane, pen, space.rect, rng.int(2, 4 + Math.round(share * 10)));
        break;
      case 'choice': {
        if (!rng.chance(Math.min(1, share + 0.4))) break;
        const box = rng.pick(space.boxes);
        strokePath(
          plane,
          [
            { x: box.x - 0.5, y: box.y - 0.5 },
            { x: box.x + box.w + 0.5, y: box.y + box.h + 0.5 },
          ],
          pen.width * 1.3,
          pen.strength,
        );
        strokePath(
          plane,
          [
            { x: box.x + box.w + 0.5, y: box.y - 0.5 },
            { x: box.x - 0.5, y: box.y + box.h + 0.5 },
          ],
          pen.width * 1.3,
          pen.strength,
        );
        break;
      }
    }
  }
  // Crossings-out and margin notes of the busiest writers.
  if (rng.chance(writer.diligence * 0.25)) {
    const y = rng.between(60, 260);
    const points: Point[] = [];
    for (let x = 30; x < 30 + rng.between(20, 80); x += 1.5) points.push({ x, y: y + (points.length % 2 ? 3 : 0) });
    strokePath(plane, points, writer.penWidth * 1.5, writer.penStrength);
  }
}
