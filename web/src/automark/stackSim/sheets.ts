/**
 * One sheet of a simulated stack: a page of an exam with a pupil's writing,
 * or a blank sheet (perhaps showing its front through), with the truth
 * about it; and its scan. Also the template's stored fingerprints, made from
 * the clean printed pages as the server makes them.
 */
import { encodeFingerprint, fingerprintFromPixels } from '../fingerprint';
import { type Exam, printPage } from './exam';
import { type Writer, writeAnswers } from './handwriting';
import { derive, random } from './random';
import { Plane, type SimImage } from './raster';
import { type Scanner, makePlacement, scan } from './scanner';

export interface PageTruth {
  /** The pupil whose paper the sheet belongs to; null for a foreign sheet. */
  pupil: number | null;
  /** Which page of the exam the sheet is; null for a blank or foreign sheet. */
  position: number | null;
  /** No ink beyond noise and show-through. */
  blank: boolean;
  /** Not part of any pupil's paper of this exam. */
  foreign: boolean;
  /** 0 for a paper's first scan, 1 for the second scan of a paper scanned twice. */
  copy: number;
  /** The second pass of a sheet that went through the feeder twice. */
  repeat: boolean;
  /** The pupil's name is written on the sheet (whose name: `pupil`, or the foreign sheet's writer). */
  named: boolean;
}

export type Sheet =
  | { kind: 'exam'; exam: Exam; position: number; writer: Writer; name: string; truth: PageTruth }
  | { kind: 'blank'; truth: PageTruth; showThrough?: { of: Sheet; strength: number } | undefined };

export function truthOf(partial: Partial<PageTruth>): PageTruth {
  return {
    pupil: null,
    position: null,
    blank: false,
    foreign: false,
    copy: 0,
    repeat: false,
    named: false,
    ...partial,
  };
}

/** The clean template pages' stored fingerprints, made as the server makes them from the printed exam. */
export function templateFingerprints(exam: Exam, dpi = 50): string[] {
  return exam.pages.map((page) => {
    const plane = new Plane(dpi);
    printPage(plane, page);
    const image = cleanImage(plane);
    return encodeFingerprint(fingerprintFromPixels(image.rgba, image.width, image.height));
  });
}

/** Black ink on white paper, no scanner in between. */
function cleanImage(plane: Plane): SimImage {
  const rgba = new Uint8ClampedArray(plane.width * plane.height * 4);
  for (let i = 0, q = 0; i < plane.data.length; i++, q += 4) {
    const v = 255 - 227 * plane.data[i]!;
    rgba[q] = rgba[q + 1] = rgba[q + 2] = v;
    rgba[q + 3] = 255;
  }
  return { width: plane.width, height: plane.height, rgba };
}

export function render(sheet: Sheet, scanner: Scanner, dpi: number, seed: number): SimImage {
  const print = new Plane(dpi);
  const pen = new Plane(dpi);
  const rng = random(seed);
  let penColour: [number, number, number] = [0, 0, 0];
  let showThrough: { plane: Plane; strength: number } | undefined;
  if (sheet.kind === 'exam') {
    const page = sheet.exam.pages[sheet.position]!;
    printPage(print, page, rng.between(0.85, 1));
    writeAnswers(pen, page, sheet.writer, sheet.position, sheet.name);
    penColour = sheet.writer.penColour;
  } else if (sheet.showThrough && sheet.showThrough.of.kind === 'exam') {
    const front = sheet.showThrough.of;
    const plane = new Plane(dpi);
    printPage(plane, front.exam.pages[front.position]!);
    writeAnswers(plane, front.exam.pages[front.position]!, front.writer, front.position, front.name);
    showThrough = { plane, strength: sheet.showThrough.strength };
  }
  return scan({ print, pen, penColour, showThrough }, scanner, makePlacement(rng), derive(seed, 'sensor'));
}
