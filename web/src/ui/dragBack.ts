/** When a page dragged from its left edge goes back, and how fast the pointer was moving when let go. */

/** Time a page takes to slide in or out. */
export const slideMs = 420;

export interface DragRelease {
  /** How far the page was dragged to the right, in px. */
  distance: number;
  /** The page's width, in px. */
  width: number;
  /** The pointer's speed to the right when let go, in px per ms. */
  velocity: number;
}

/** Back when dragged past a third of the width, or flung faster than 0.5 px/ms over more than 24 px. */
export function goesBack({ distance, width, velocity }: DragRelease): boolean {
  if (width > 0 && distance > width / 3) return true;
  return distance > 24 && velocity > 0.5;
}

export interface PointerSample {
  x: number;
  t: number;
}

/** Only the last moments count, so that a slow drag ending in a flick still reads as a flick. */
export const velocityWindowMs = 100;

export function releaseVelocity(samples: readonly PointerSample[]): number {
  const last = samples[samples.length - 1];
  if (!last) return 0;
  const first = samples.find((s) => last.t - s.t <= velocityWindowMs) ?? last;
  const dt = last.t - first.t;
  return dt > 0 ? (last.x - first.x) / dt : 0;
}
