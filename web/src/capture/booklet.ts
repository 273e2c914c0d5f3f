/**
 * Booklet splitting: an unfolded A3 sheet scanned on both sides holds four A4
 * pages, two per side. This module decides how each side is cut and turned and
 * in which order the halves leave, as descriptions; the caller does the pixel
 * work (crop, turn, encode) with a canvas.
 *
 * Sides are fed strictly in arrival order. A cuttable side with no front held
 * is a front; the next cuttable side is its back. A side that cannot be cut
 * (it would not decode) ends any held front, so the sheet after it starts
 * again with a front rather than pairing across the broken side.
 */

/** A rectangle in the side image's pixels. */
export interface Crop {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Degrees, clockwise on screen (canvas `rotate` with y down). */
export type Turn = -90 | 0 | 90;

export type Face = 'front' | 'back';

export interface HalfCut {
  crop: Crop;
  turn: Turn;
  /** Size of the half once turned. */
  width: number;
  height: number;
}

/**
 * The two halves of a side, in the order they are taken. A landscape side
 * (width ≥ height) is cut into left and right and not turned; a portrait side
 * into top and bottom, turned −90° on a front and +90° on a back, with a
 * back's bottom half taken first.
 */
export function cutSide(width: number, height: number, face: Face): [HalfCut, HalfCut] {
  if (width >= height) {
    const left = Math.round(width / 2);
    return [
      { crop: { x: 0, y: 0, width: left, height }, turn: 0, width: left, height },
      { crop: { x: left, y: 0, width: width - left, height }, turn: 0, width: width - left, height },
    ];
  }
  const top = Math.round(height / 2);
  const turn: Turn = face === 'front' ? -90 : 90;
  const upper: HalfCut = { crop: { x: 0, y: 0, width, height: top }, turn, width: top, height: width };
  const lower: HalfCut = {
    crop: { x: 0, y: top, width, height: height - top },
    turn,
    width: height - top,
    height: width,
  };
  return face === 'front' ? [upper, lower] : [lower, upper];
}

/** `scan-1-2.jpg` → `scan-1-2-l.jpg` for the first half, `-r.jpg` for the second. */
export function halfName(sideName: string, which: 0 | 1): string {
  const stem = sideName.replace(/\.[^./\\]*$/, '');
  return `${stem}-${which === 0 ? 'l' : 'r'}.jpg`;
}

/** What the splitter is fed: a decoded side with its size, a side that could not be decoded, or a URL page. */
export type SideInput<S> =
  | { kind: 'side'; source: S; name: string; width: number; height: number }
  | { kind: 'uncuttable'; source: S }
  | { kind: 'url'; url: string };

/** What leaves the splitter: a half to cut from its side, a side passed on whole, or a URL page. */
export type SplitPage<S> =
  { kind: 'half'; source: S; name: string; cut: HalfCut } | { kind: 'whole'; source: S } | { kind: 'url'; url: string };

type Half<S> = Extract<SplitPage<S>, { kind: 'half' }>;

export class BookletSplitter<S> {
  private held: [Half<S>, Half<S>] | null = null;

  /** Feeds the next side in arrival order; answers the pages it releases, in reading order. */
  push(input: SideInput<S>): SplitPage<S>[] {
    if (input.kind === 'url') return [input];
    if (input.kind === 'uncuttable') return [...this.flush(), { kind: 'whole', source: input.source }];
    const face: Face = this.held ? 'back' : 'front';
    const cuts = cutSide(input.width, input.height, face);
    const halves = cuts.map(
      (cut, i): Half<S> => ({ kind: 'half', source: input.source, name: halfName(input.name, i as 0 | 1), cut }),
    ) as [Half<S>, Half<S>];
    if (!this.held) {
      this.held = halves;
      return [];
    }
    const [frontFirst, frontSecond] = this.held;
    this.held = null;
    return [frontSecond, halves[0], halves[1], frontFirst];
  }

  /** Releases a front still waiting for its back: its second half, then its first. */
  flush(): SplitPage<S>[] {
    if (!this.held) return [];
    const [first, second] = this.held;
    this.held = null;
    return [second, first];
  }
}

/**
 * Keeps a splitter strictly in arrival order while each side is decoded
 * asynchronously: decoding starts at once, but a side is fed only after every
 * earlier one, so its pages are delivered before any later side's.
 */
export function orderedSplitter<F extends { name: string }>(deps: {
  /** The side's decoded size; null (or a rejection) when it cannot be cut. */
  measure: (file: F) => Promise<{ width: number; height: number } | null>;
  deliver: (pages: SplitPage<F>[]) => void | Promise<void>;
}) {
  const splitter = new BookletSplitter<F>();
  let tail: Promise<void> = Promise.resolve();
  const chain = (step: () => Promise<void>) => {
    tail = tail.then(step, step);
    return tail;
  };
  return {
    push(item: { file: F } | { url: string }): Promise<void> {
      if (!('file' in item)) return chain(async () => deps.deliver(splitter.push({ kind: 'url', url: item.url })));
      const file = item.file;
      const size = deps.measure(file).catch(() => null);
      return chain(async () => {
        const measured = await size;
        const input: SideInput<F> = measured
          ? { kind: 'side', source: file, name: file.name, ...measured }
          : { kind: 'uncuttable', source: file };
        await deps.deliver(splitter.push(input));
      });
    },
    flush: (): Promise<void> => chain(async () => deps.deliver(splitter.flush())),
  };
}
