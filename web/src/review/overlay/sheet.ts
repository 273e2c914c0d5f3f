/**
 * A scanned page on a printed A4 sheet: the page's rectangle is fitted into
 * the sheet keeping its proportions, as large as possible and centred, and
 * the overlay's page fractions are drawn inside that rectangle. Only the
 * marks are printed; the pupil's own paper is already in the tray.
 */
import { type PageFraction, type SheetMm, type Size, a4Points, mm } from './units';

export const a4Sheet: Size<SheetMm> = { width: mm(210), height: mm(297) };
/** A millimetre short when printing, so that rounding in the printer never spills a page onto a second sheet. */
export const a4PrintSheet: Size<SheetMm> = { width: mm(210), height: mm(296) };

export interface SheetRect {
  left: SheetMm;
  top: SheetMm;
  width: SheetMm;
  height: SheetMm;
}

/** `image` is the page image's size in any unit; an image that would not load is taken as A4. */
export function fitOnSheet(image: { width: number; height: number } | null, sheet: Size<SheetMm>): SheetRect {
  const size = image && image.width > 0 && image.height > 0 ? image : a4Points;
  const scale = Math.min(sheet.width / size.width, sheet.height / size.height);
  const width = size.width * scale;
  const height = size.height * scale;
  return {
    left: mm((sheet.width - width) / 2),
    top: mm((sheet.height - height) / 2),
    width: mm(width),
    height: mm(height),
  };
}

/** A point of the overlay on the sheet. */
export function onSheet(rect: SheetRect, x: PageFraction, y: PageFraction): { x: SheetMm; y: SheetMm } {
  return { x: mm(rect.left + x * rect.width), y: mm(rect.top + y * rect.height) };
}
