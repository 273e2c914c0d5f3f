/**
 * Pressing a mark, a group total or the stamp: a press that travels far
 * enough is a drag and drops the item where the pointer is let go; a press
 * that stays put opens the item's panel. Pointer positions are CSS pixels
 * relative to the page box's top-left corner.
 */
import { type PageFraction, type PagePx, type Size, clamp, fraction } from './units';

/** A press must travel this far before it counts as a drag, so a slightly shaky click still opens the panel. */
export const dragThresholdPx = 4;

export interface PointerAt {
  x: PagePx;
  y: PagePx;
}

export interface Press {
  start: PointerAt;
  dragging: boolean;
}

export const startPress = (at: PointerAt): Press => ({ start: at, dragging: false });

/** Once a drag, always a drag: coming back near the start does not turn it into a click. */
export function movePress(press: Press, at: PointerAt): Press {
  if (press.dragging) return press;
  const travelled = Math.hypot(at.x - press.start.x, at.y - press.start.y);
  return travelled >= dragThresholdPx ? { ...press, dragging: true } : press;
}

export type Release = { kind: 'open' } | { kind: 'drop'; x: PageFraction; y: PageFraction };

/** The drop lands on the same page, inside it, however far outside the box the pointer was let go. */
export function releasePress(press: Press, at: PointerAt, box: Size<PagePx>): Release {
  const moved = movePress(press, at);
  if (!moved.dragging) return { kind: 'open' };
  return {
    kind: 'drop',
    x: fraction(box.width > 0 ? clamp(at.x / box.width, 0, 1) : 0),
    y: fraction(box.height > 0 ? clamp(at.y / box.height, 0, 1) : 0),
  };
}
