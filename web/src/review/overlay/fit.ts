/**
 * Where a page image is actually drawn inside its element: an image fitted
 * with `object-fit: contain` may leave bands beside or above it, and the
 * marks must sit on the page, not on the bands.
 */
import { type PagePx, type Size, a4Points, px } from './units';

export interface PageBox extends Size<PagePx> {
  left: PagePx;
  top: PagePx;
}

/** `natural` is the image's own size, or null before it has loaded (an A4 page stands in). */
export function containedBox(element: Size<PagePx>, natural: { width: number; height: number } | null): PageBox {
  const page = natural && natural.width > 0 && natural.height > 0 ? natural : a4Points;
  const scale = Math.min(element.width / page.width, element.height / page.height);
  if (!(scale > 0)) return { left: px(0), top: px(0), width: px(0), height: px(0) };
  const width = page.width * scale;
  const height = page.height * scale;
  return {
    left: px((element.width - width) / 2),
    top: px((element.height - height) / 2),
    width: px(width),
    height: px(height),
  };
}
