/**
 * Moving pages by dragging their thumbnails, as rules over numbers: when a
 * press becomes a drag, where a dragged page would land, and which clicks a
 * drop swallows. No React and no DOM: the screen measures the thumbnails,
 * feeds the pointer in, and draws what these answer.
 */
import type { StackGroup, StackSession } from './model';

/**
 * A mouse or pen drag starts once the pointer has moved this far, so a
 * slightly shaky click still opens the page.
 */
export const pointerDragPx = 6;
/**
 * A finger must rest this long before a drag starts; moving sooner is a
 * scroll of the list, not a drag.
 */
export const touchHoldMs = 250;
/** How far a resting finger may wander during the hold. */
export const touchSlopPx = 6;
/**
 * Browsers send a click when the button is let go after a drag; a click
 * this soon after a drop is that click, not a wish to open the page.
 */
export const clickAfterDropMs = 300;
/**
 * Thumbnails sit a few pixels apart; a dragged page whose centre is in that
 * gap still counts as over the nearer page rather than the group's empty
 * area, so the bar does not jump to the group's end between two pages.
 */
export const pageHitSlopPx = 6;

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type PointerKind = 'mouse' | 'pen' | 'touch';

/**
 * One press on a thumbnail. `pressed` may still become a drag; `dragging`
 * moves the page; `abandoned` means the press turned out to be a scroll, and
 * no drag comes of it.
 */
export interface Press {
  kind: PointerKind;
  start: Point;
  at: number;
  /** The farthest the pointer has been from where it was pressed. */
  farthest: number;
  state: 'pressed' | 'dragging' | 'abandoned';
}

export function press(kind: PointerKind, start: Point, at: number): Press {
  return { kind, start, at, farthest: 0, state: 'pressed' };
}

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** The press after the pointer moved to `to` at time `now`. */
export function pressMoved(p: Press, to: Point, now: number): Press {
  if (p.state !== 'pressed') return p;
  const farthest = Math.max(p.farthest, distance(p.start, to));
  if (p.kind !== 'touch') return { ...p, farthest, state: farthest > pointerDragPx ? 'dragging' : 'pressed' };
  const held = now - p.at >= touchHoldMs && p.farthest <= touchSlopPx;
  if (held) return { ...p, farthest, state: 'dragging' };
  // Moving away before the hold was up is a scroll.
  return { ...p, farthest, state: farthest > touchSlopPx ? 'abandoned' : 'pressed' };
}

/** The press when the hold timer fires: a finger that rested long enough starts a drag. */
export function pressHeld(p: Press, now: number): Press {
  if (p.state !== 'pressed' || p.kind !== 'touch') return p;
  return now - p.at >= touchHoldMs && p.farthest <= touchSlopPx ? { ...p, state: 'dragging' } : p;
}

/**
 * Carrying a page close to the top or bottom of the scrolling area scrolls
 * it, so a page can reach a paper further down a long stack (a finger
 * cannot turn a wheel while it drags): within this many pixels of an edge…
 */
export const edgeScrollZonePx = 48;
/** …by up to this many pixels per animation frame, faster the closer it is to the edge. */
export const edgeScrollMaxPx = 16;

/** How far to scroll this frame with the pointer at `y` in an area from `top` to `bottom`; negative is up. */
export function edgeScroll(y: number, top: number, bottom: number): number {
  const speed = (depth: number) => Math.ceil((Math.min(depth, edgeScrollZonePx) / edgeScrollZonePx) * edgeScrollMaxPx);
  if (y < top + edgeScrollZonePx) return -speed(top + edgeScrollZonePx - y);
  if (y > bottom - edgeScrollZonePx) return speed(y - (bottom - edgeScrollZonePx));
  return 0;
}

/** Whether a click at `now` is the one that ends a drop made at `droppedAt`. */
export function clickSwallowed(droppedAt: number | null, now: number): boolean {
  return droppedAt !== null && now - droppedAt < clickAfterDropMs;
}

/**
 * A group's controls and its pages are held still while the Mark run is
 * busy, while its pupil uploads, while it is being kept, and, without a
 * template, while its pages are still being identified.
 */
export function groupLocked(group: StackGroup, session: StackSession): boolean {
  const first = group.pageIds[0];
  return (
    session.markAllPhase !== 'idle' ||
    (first !== undefined && session.keeping.includes(first)) ||
    (group.studentId !== null && session.markAllUploading.includes(group.studentId)) ||
    (session.paper === null && group.identifying)
  );
}

/** Where the groups and their thumbnails are on screen, in the stack's order; locked groups left out. */
export interface DropLayout {
  groups: readonly { key: string; rect: Rect; pages: readonly { id: string; rect: Rect }[] }[];
}

/** Where a page would land: the `movePage` target, and the thin bar that shows it. */
export interface Drop {
  toKey: string;
  index: number;
  bar: { x: number; top: number; bottom: number };
}

const inside = (r: Rect, p: Point, slop = 0) =>
  p.x >= r.left - slop && p.x <= r.right + slop && p.y >= r.top && p.y <= r.bottom;
const centreX = (r: Rect) => (r.left + r.right) / 2;
/** The bar sits in the gap beside a thumbnail, this far from its edge. */
const barGap = 3;

/**
 * Where `pageId`, dragged with its centre at `centre`, would land. Over a
 * page it goes before or after that page by which side of the page's centre
 * it is on; over a group's empty area it goes at the group's end. Null when
 * it is over no group, or when the drop would leave it where it is.
 */
export function dropAt(layout: DropLayout, pageId: string, centre: Point): Drop | null {
  const group = layout.groups.find((g) => inside(g.rect, centre));
  if (!group || group.pages.length === 0) return null;
  const overIndex = group.pages.findIndex((p) => inside(p.rect, centre, pageHitSlopPx));
  let index: number;
  let bar: Drop['bar'];
  if (overIndex >= 0) {
    const over = group.pages[overIndex]!.rect;
    const before = centre.x < centreX(over);
    index = before ? overIndex : overIndex + 1;
    bar = { x: before ? over.left - barGap : over.right + barGap, top: over.top, bottom: over.bottom };
  } else {
    const last = group.pages[group.pages.length - 1]!.rect;
    index = group.pages.length;
    bar = { x: last.right + barGap, top: last.top, bottom: last.bottom };
  }
  const own = group.pages.findIndex((p) => p.id === pageId);
  if (own >= 0 && (index === own || index === own + 1)) return null;
  return { toKey: group.key, index, bar };
}
