/**
 * Plain pixel buffers and the coordinate spaces of the photo dialog. Points
 * carry their space in their type, so a point on the small detection copy
 * cannot be handed to code that expects photo pixels.
 *
 * Coordinates are continuous: pixel (i, j) covers [i, i + 1) × [j, j + 1), so
 * its centre is (i + 0.5, j + 0.5) and an image of w × h spans (0, 0)–(w, h).
 */
import { fitWithin } from '../lib/prepare';

/** Row-major RGBA, 4 bytes per pixel, as a canvas's ImageData holds it. */
export interface RgbaImage {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

declare const space: unique symbol;

/** A point in the captured photo's pixels (at most 2400 px on its longer side). */
export type PhotoPoint = { readonly x: number; readonly y: number; readonly [space]: 'photo' };

export const photoPoint = (x: number, y: number) => ({ x, y }) as PhotoPoint;

/** A page's corners in the photo: top-left, top-right, bottom-right, bottom-left. */
export type Corners = readonly [PhotoPoint, PhotoPoint, PhotoPoint, PhotoPoint];

export function wholePhoto(width: number, height: number): Corners {
  return [photoPoint(0, 0), photoPoint(width, 0), photoPoint(width, height), photoPoint(0, height)];
}

export const maxShotSide = 2400;

/** The size a captured frame or chosen photo is drawn at before any processing. */
export function shotSize(width: number, height: number): { width: number; height: number } {
  return fitWithin(width, height, maxShotSide) ?? { width, height };
}

export function blankImage(width: number, height: number): RgbaImage {
  return { data: new Uint8ClampedArray(width * height * 4), width, height };
}
