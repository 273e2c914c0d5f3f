/** The page images' pixel sizes, which the marks sheets are fitted by. */
import { useEffect, useRef, useState } from 'react';

export type ImageSize = { width: number; height: number } | null;

/** Loads each page image once, only to learn its size; one that fails counts as A4. */
export function useImageSizes(urls: readonly string[]): Map<string, ImageSize> {
  const [sizes, setSizes] = useState(() => new Map<string, ImageSize>());
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const url of urls) {
      if (asked.current.has(url)) continue;
      asked.current.add(url);
      const img = new Image();
      const done = (size: ImageSize) => setSizes((m) => new Map(m).set(url, size));
      img.onload = () => done(img.naturalWidth > 0 ? { width: img.naturalWidth, height: img.naturalHeight } : null);
      img.onerror = () => done(null);
      img.src = url;
    }
  }, [urls]);
  return sizes;
}
