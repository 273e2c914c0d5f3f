/**
 * Dragging page thumbnails between the stack's papers: the pointer and
 * touch events of a press, the faded copy that follows the pointer and the
 * bar that shows where the page would land. When a press becomes a drag and
 * where it lands are decided in `drag.ts`; this only listens and draws.
 */
import {
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  type RefObject,
  useCallback,
  useEffect,
  useRef,
  useState,
} from 'react';
import type { PageMove } from './model';
import {
  type Drop,
  type DropLayout,
  type Point,
  type PointerKind,
  type Press,
  clickSwallowed,
  dropAt,
  edgeScroll,
  press,
  pressHeld,
  pressMoved,
  touchHoldMs,
} from './drag';

/** Marks a group row that takes dropped pages (locked rows leave it off). */
export const dropGroupAttr = 'data-drop-group';
/** Marks a page thumbnail inside a group row. */
export const dropPageAttr = 'data-drop-page';

/** What a group row needs to let its thumbnails be dragged and clicked. */
export interface PageDragHandle {
  pressed(event: ReactPointerEvent<HTMLElement>, pageId: string, url: string): void;
  /** A click on a page: opens it, unless it is the click that ends a drop. */
  clicked(pageId: string): void;
  /** The page being dragged, or null. */
  draggedId: string | null;
}

interface Dragging {
  pageId: string;
  url: string;
  width: number;
  height: number;
  /** Where in the thumbnail it was taken hold of. */
  grab: Point;
  pointer: Point;
  drop: Drop | null;
}

interface Tracked {
  pointerId: number;
  pageId: string;
  url: string;
  rect: DOMRect;
  press: Press;
  pointer: Point;
  /** The animation frame that scrolls the rows while the page is near an edge. */
  frame: number | null;
  /** Where the page would land if let go now. */
  drop: Drop | null;
  holdTimer: ReturnType<typeof setTimeout> | null;
  stop: () => void;
}

function measure(root: HTMLElement): DropLayout {
  const box = (el: Element) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  return {
    groups: [...root.querySelectorAll(`[${dropGroupAttr}]`)].map((g) => ({
      key: g.getAttribute(dropGroupAttr)!,
      rect: box(g),
      pages: [...g.querySelectorAll(`[${dropPageAttr}]`)].map((p) => ({
        id: p.getAttribute(dropPageAttr)!,
        rect: box(p),
      })),
    })),
  };
}

/** The element that scrolls the rows: the nearest scrolling ancestor, else the page. */
function scrollerOf(el: HTMLElement): { element: Element; top: number; bottom: number } {
  for (let node = el.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && node.scrollHeight > node.clientHeight) {
      const r = node.getBoundingClientRect();
      return { element: node, top: r.top, bottom: r.bottom };
    }
  }
  return { element: document.scrollingElement ?? document.documentElement, top: 0, bottom: window.innerHeight };
}

const pointerKind = (type: string): PointerKind => (type === 'touch' ? 'touch' : type === 'pen' ? 'pen' : 'mouse');

export interface PageDragOptions {
  /** The element holding every group row. */
  root: RefObject<HTMLElement | null>;
  /** Whether the page may still leave its group at the moment it is dropped. */
  movable(pageId: string): boolean;
  move(move: PageMove): void;
  openPage?: ((pageId: string) => void) | undefined;
}

export function usePageDrag(options: PageDragOptions): { handle: PageDragHandle; overlay: ReactNode } {
  const [dragging, setDragging] = useState<Dragging | null>(null);
  const tracked = useRef<Tracked | null>(null);
  const droppedAt = useRef<number | null>(null);
  const latest = useRef(options);
  latest.current = options;

  const follow = useCallback((t: Tracked) => {
    const root = latest.current.root.current;
    const grab = { x: t.press.start.x - t.rect.left, y: t.press.start.y - t.rect.top };
    // The dragged page's centre, as the pointer carries the thumbnail from where it was taken hold of.
    const centre = { x: t.pointer.x - grab.x + t.rect.width / 2, y: t.pointer.y - grab.y + t.rect.height / 2 };
    t.drop = root ? dropAt(measure(root), t.pageId, centre) : null;
    setDragging({
      pageId: t.pageId,
      url: t.url,
      width: t.rect.width,
      height: t.rect.height,
      grab,
      pointer: t.pointer,
      drop: t.drop,
    });
  }, []);

  const end = useCallback((outcome: 'drop' | 'cancel') => {
    const t = tracked.current;
    if (!t) return;
    tracked.current = null;
    t.stop();
    if (t.press.state !== 'dragging') return;
    droppedAt.current = performance.now();
    setDragging(null);
    if (outcome === 'drop' && t.drop && latest.current.movable(t.pageId)) {
      latest.current.move({ pageId: t.pageId, toKey: t.drop.toKey, index: t.drop.index });
    }
  }, []);

  useEffect(() => () => end('cancel'), [end]);

  const pressed = useCallback(
    (event: ReactPointerEvent<HTMLElement>, pageId: string, url: string) => {
      if (tracked.current || (event.pointerType === 'mouse' && event.button !== 0)) return;
      const start = { x: event.clientX, y: event.clientY };
      const t: Tracked = {
        pointerId: event.pointerId,
        pageId,
        url,
        rect: event.currentTarget.getBoundingClientRect(),
        press: press(pointerKind(event.pointerType), start, performance.now()),
        pointer: start,
        frame: null,
        drop: null,
        holdTimer: null,
        stop: () => undefined,
      };
      const scrollNearEdges = () => {
        const root = latest.current.root.current;
        if (root && tracked.current === t) {
          const scroller = scrollerOf(root);
          const step = edgeScroll(t.pointer.y, scroller.top, scroller.bottom);
          if (step !== 0) scroller.element.scrollBy(0, step);
        }
        t.frame = tracked.current === t ? requestAnimationFrame(scrollNearEdges) : null;
      };
      const advance = (next: Press) => {
        const began = t.press.state !== 'dragging' && next.state === 'dragging';
        t.press = next;
        if (next.state === 'abandoned') end('cancel');
        else if (next.state === 'dragging') follow(t);
        if (began) t.frame = requestAnimationFrame(scrollNearEdges);
      };
      const onMove = (e: PointerEvent) => {
        if (e.pointerId !== t.pointerId) return;
        t.pointer = { x: e.clientX, y: e.clientY };
        advance(pressMoved(t.press, t.pointer, performance.now()));
      };
      const onUp = (e: PointerEvent) => e.pointerId === t.pointerId && end('drop');
      const onCancel = (e: PointerEvent) => e.pointerId === t.pointerId && end('cancel');
      const onKey = (e: KeyboardEvent) => {
        if (e.key === 'Escape' && t.press.state === 'dragging') {
          e.preventDefault();
          end('cancel');
        }
      };
      // Once a finger drag has begun, the list must not scroll under it.
      const onTouchMove = (e: TouchEvent) => t.press.state === 'dragging' && e.cancelable && e.preventDefault();
      const onContextMenu = (e: Event) =>
        t.press.state !== 'abandoned' && t.press.kind === 'touch' && e.preventDefault();
      const onScroll = () => t.press.state === 'dragging' && follow(t);
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', onCancel);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('touchmove', onTouchMove, { passive: false });
      window.addEventListener('contextmenu', onContextMenu);
      window.addEventListener('scroll', onScroll, true);
      if (t.press.kind === 'touch')
        t.holdTimer = setTimeout(() => advance(pressHeld(t.press, performance.now())), touchHoldMs);
      t.stop = () => {
        if (t.holdTimer !== null) clearTimeout(t.holdTimer);
        if (t.frame !== null) cancelAnimationFrame(t.frame);
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', onCancel);
        window.removeEventListener('keydown', onKey, true);
        window.removeEventListener('touchmove', onTouchMove);
        window.removeEventListener('contextmenu', onContextMenu);
        window.removeEventListener('scroll', onScroll, true);
      };
      tracked.current = t;
    },
    [end, follow],
  );

  const clicked = useCallback((pageId: string) => {
    if (clickSwallowed(droppedAt.current, performance.now())) return;
    latest.current.openPage?.(pageId);
  }, []);

  const handle: PageDragHandle = { pressed, clicked, draggedId: dragging?.pageId ?? null };
  return { handle, overlay: dragging && <DragOverlay dragging={dragging} /> };
}

function DragOverlay({ dragging: d }: { dragging: Dragging }) {
  return (
    <>
      <img
        src={d.url}
        alt=""
        aria-hidden
        style={{
          position: 'fixed',
          left: d.pointer.x - d.grab.x,
          top: d.pointer.y - d.grab.y,
          width: d.width,
          height: d.height,
          objectFit: 'cover',
          opacity: 0.8,
          borderRadius: 4,
          boxShadow: 'var(--mantine-shadow-md)',
          pointerEvents: 'none',
          zIndex: 400,
        }}
      />
      {d.drop && (
        <div
          data-testid="drop-bar"
          aria-hidden
          style={{
            position: 'fixed',
            left: d.drop.bar.x - 1.5,
            top: d.drop.bar.top,
            width: 3,
            height: d.drop.bar.bottom - d.drop.bar.top,
            borderRadius: 2,
            background: 'var(--mantine-color-indigo-6)',
            pointerEvents: 'none',
            zIndex: 399,
          }}
        />
      )}
    </>
  );
}
