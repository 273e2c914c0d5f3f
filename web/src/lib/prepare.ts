/**
 * Turning a page into its upload form: a sample page travels as its URL; a
 * photo larger than 2000 px on its longer side is scaled down and re-encoded
 * as JPEG; anything else (or anything the browser cannot decode) goes up as
 * the file's own bytes.
 */
/** A page in upload form: a sample page by URL, or a JPEG data URL. */
export type UploadImage = { url: string } | { data: string; contentType: string };

export const maxUploadSide = 2000;
export const uploadJpegQuality = 0.85;

export type PageSource = { url: string } | { file: Blob };

/** The scaled size for a decoded image, or null when it already fits. */
export function fitWithin(
  width: number,
  height: number,
  limit = maxUploadSide,
): { width: number; height: number } | null {
  const longer = Math.max(width, height);
  if (longer <= limit) return null;
  const scale = limit / longer;
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

export interface ImageCodec {
  /** Decodes honouring the orientation tag; answers its size and a way to draw it scaled as a JPEG data URL. */
  decode(file: Blob): Promise<{
    width: number;
    height: number;
    toJpeg(width: number, height: number, quality: number): Promise<string>;
    close(): void;
  }>;
}

export const browserCodec: ImageCodec = {
  async decode(file) {
    const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
    return {
      width: bitmap.width,
      height: bitmap.height,
      async toJpeg(width, height, quality) {
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d');
        if (!context) throw new Error('no canvas');
        context.drawImage(bitmap, 0, 0, width, height);
        const url = canvas.toDataURL('image/jpeg', quality);
        if (!url.startsWith('data:image/jpeg')) throw new Error('no jpeg encoder');
        return url;
      },
      close: () => bitmap.close(),
    };
  },
};

export function readAsDataUrl(file: Blob, type: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^;,]*/, `data:${type}`));
    reader.onerror = () => reject(new Error("Couldn't read image"));
    reader.readAsDataURL(file);
  });
}

export async function prepareForUpload(page: PageSource, codec: ImageCodec = browserCodec): Promise<UploadImage> {
  if ('url' in page) return { url: page.url };
  const file = page.file;
  try {
    const image = await codec.decode(file);
    try {
      const size = fitWithin(image.width, image.height);
      if (size) {
        return { data: await image.toJpeg(size.width, size.height, uploadJpegQuality), contentType: 'image/jpeg' };
      }
    } finally {
      image.close();
    }
  } catch {
    // Decoding or scaling failed: the file's own bytes still make a page.
  }
  const type = file.type || 'image/jpeg';
  try {
    return { data: await readAsDataUrl(file, type), contentType: type };
  } catch {
    throw new Error("Couldn't read image");
  }
}
