/**
 * One photographed page from capture to file: the frame or chosen photo drawn
 * at most 2400 px on its longer side (honouring its orientation tag), its page
 * found and flattened by the pure modules, and the result encoded as a JPEG.
 * The canvas is used only to decode and encode; the pixel work runs on plain
 * arrays.
 */
import { flatten } from './flatten';
import { findPage } from './pageFinding';
import { type Corners, type PhotoPoint, type RgbaImage, photoPoint, shotSize, wholePhoto } from './raster';
import { canvasMissing, pageUnsaved, photoUnopenable, photoUnusable } from './scanText';

export const shotJpegQuality = 0.88;

export interface Shot {
  /** Numbers the shot in this run of the client; also names its file. */
  id: number;
  photo: HTMLCanvasElement;
  corners: Corners;
  file: File;
  /** Display URL of `file`; released when the shot is dropped. */
  url: string;
}

/** A failure whose message is fit to show. */
export class ShotError extends Error {}

let shotsTaken = 0;

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new ShotError(canvasMissing);
  return context;
}

/** Draws a frame or decoded photo onto a new canvas at shot size. */
export function drawShot(source: CanvasImageSource, width: number, height: number): HTMLCanvasElement {
  const size = shotSize(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  context2d(canvas).drawImage(source, 0, 0, size.width, size.height);
  return canvas;
}

/** A chosen photo, turned upright by its orientation tag. */
export async function decodePhoto(file: File): Promise<HTMLCanvasElement> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    throw new ShotError(photoUnopenable(file.name));
  }
  try {
    return drawShot(bitmap, bitmap.width, bitmap.height);
  } finally {
    bitmap.close();
  }
}

export function captureFrame(video: HTMLVideoElement): HTMLCanvasElement {
  if (!video.videoWidth || !video.videoHeight) throw new ShotError(photoUnusable);
  return drawShot(video, video.videoWidth, video.videoHeight);
}

function pixelsOf(canvas: HTMLCanvasElement): RgbaImage {
  const { data, width, height } = context2d(canvas).getImageData(0, 0, canvas.width, canvas.height);
  return { data, width, height };
}

function encode(image: RgbaImage): Promise<Blob> {
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  context2d(canvas).putImageData(
    new ImageData(image.data as Uint8ClampedArray<ArrayBuffer>, image.width, image.height),
    0,
    0,
  );
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new ShotError(pageUnsaved))), 'image/jpeg', shotJpegQuality),
  );
}

/** Browsers draw between frames; a long pixel loop after a yield lets the spinner appear first. */
const nextFrame = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function flattenedFile(photo: HTMLCanvasElement, corners: Corners | null, id: number) {
  await nextFrame();
  const pixels = pixelsOf(photo);
  const found = corners ?? findPage(pixels);
  const blob = await encode(flatten(pixels, found));
  return { corners: found, file: new File([blob], `photo-${Date.now()}-${id}.jpg`, { type: 'image/jpeg' }) };
}

/** Finds the page in a new photo and flattens it. */
export async function makeShot(photo: HTMLCanvasElement): Promise<Shot> {
  const id = ++shotsTaken;
  const { corners, file } = await flattenedFile(photo, null, id);
  return { id, photo, corners, file, url: URL.createObjectURL(file) };
}

/** The same photo flattened again with corners set by hand; the old display URL is the caller's to release. */
export async function reshoot(shot: Shot, corners: Corners): Promise<Shot> {
  const { file } = await flattenedFile(shot.photo, corners, shot.id);
  return { ...shot, corners, file, url: URL.createObjectURL(file) };
}

/** The message to show for a failed shot: our own sentence, else the generic one. */
export const shotFailure = (error: unknown) => (error instanceof ShotError ? error.message : photoUnusable);

export const photoCorners = (photo: HTMLCanvasElement) => wholePhoto(photo.width, photo.height);

/** A dragged corner, kept inside the photo. */
export function clampToPhoto(x: number, y: number, width: number, height: number): PhotoPoint {
  return photoPoint(Math.min(Math.max(x, 0), width), Math.min(Math.max(y, 0), height));
}

export function moveCorner(corners: Corners, index: number, to: PhotoPoint): Corners {
  const next = [...corners] as [PhotoPoint, PhotoPoint, PhotoPoint, PhotoPoint];
  next[index] = to;
  return next;
}
