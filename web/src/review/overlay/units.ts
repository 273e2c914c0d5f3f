/**
 * The coordinate spaces of the marks overlay, branded so that a fraction of
 * the page cannot be handed where pixels or millimetres are expected. Marks
 * are stored as page fractions; the screen draws them on a page box measured
 * in CSS pixels and the print panel on a sheet measured in millimetres.
 */
declare const unit: unique symbol;
type Measured<U extends string> = number & { readonly [unit]: U };

/** A share of the page box's width (for x) or height (for y and sizes), 0 to 1 on the page. */
export type PageFraction = Measured<'page fraction'>;
/** CSS pixels of the page box as displayed. */
export type PagePx = Measured<'page px'>;
/** Millimetres on a printed sheet. */
export type SheetMm = Measured<'sheet mm'>;

export const fraction = (n: number) => n as PageFraction;
export const px = (n: number) => n as PagePx;
export const mm = (n: number) => n as SheetMm;

export interface Size<U extends number> {
  width: U;
  height: U;
}

/** A point on one page of a paper; pages count from 1. */
export interface PagePoint {
  page: number;
  x: PageFraction;
  y: PageFraction;
}

/** Before a page image has loaded its size is unknown, and an A4 page in points stands in. */
export const a4Points = { width: 595.28, height: 841.89 } as const;

export const clamp = (n: number, low: number, high: number): number => Math.min(Math.max(n, low), high);
