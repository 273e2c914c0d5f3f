/**
 * The focus crop sent with a name reading: only the template's identity
 * region, slightly widened, at a higher resolution than the downsized page,
 * so the server reads handwriting from sharper pixels.
 */
import type { UploadImage } from '../api/types';
import type { IdentityRegion } from './paperTemplate';
import type { PageSource } from './session';

export const marginAcross = 0.03;
export const marginDown = 0.04;
export const minCropSide = 8;
export const maxCropWidth = 1600;
export const cropJpegQuality = 0.9;

export interface CropPlan {
  x: number;
  y: number;
  width: number;
  height: number;
  /** The size it is drawn at: at most 1600 pixels wide. */
  outWidth: number;
  outHeight: number;
}

/** Where to cut on a page of the given pixel size; null when the crop would be under 8 pixels. */
export function planCrop(region: IdentityRegion, width: number, height: number): CropPlan | null {
  const left = Math.max(0, (region.x - marginAcross) * width);
  const right = Math.min(width, (region.x + region.width + marginAcross) * width);
  const top = Math.max(0, (region.y - marginDown) * height);
  const bottom = Math.min(height, (region.y + region.height + marginDown) * height);
  const w = right - left;
  const h = bottom - top;
  if (!(w >= minCropSide && h >= minCropSide)) return null;
  const scale = Math.min(1, maxCropWidth / w);
  return {
    x: left,
    y: top,
    width: w,
    height: h,
    outWidth: Math.max(1, Math.round(w * scale)),
    outHeight: Math.max(1, Math.round(h * scale)),
  };
}

/** The crop in upload form, through the browser's decoder and canvas; null when it cannot be made. */
export async function browserFocusCrop(source: PageSource, region: IdentityRegion): Promise<UploadImage | null> {
  try {
    const file = typeof source === 'string' ? await (await fetch(source)).blob() : source;
    const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
    try {
      const plan = planCrop(region, bitmap.width, bitmap.height);
      if (!plan) return null;
      const canvas = document.createElement('canvas');
      canvas.width = plan.outWidth;
      canvas.height = plan.outHeight;
      const context = canvas.getContext('2d');
      if (!context) return null;
      context.imageSmoothingQuality = 'high';
      context.drawImage(bitmap, plan.x, plan.y, plan.width, plan.height, 0, 0, plan.outWidth, plan.outHeight);
      const data = canvas.toDataURL('image/jpeg', cropJpegQuality);
      return data.startsWith('data:image/jpeg') ? { data, contentType: 'image/jpeg' } : null;
    } finally {
      bitmap.close();
    }
  } catch {
    return null;
  }
}
