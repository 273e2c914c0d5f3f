/**
 * A stack of full-window pages for the compact layout: a page pushed on top
 * slides in from the right, a page taken off slides out, and the top page can
 * be dragged back from its left edge.
 */
import { type CSSProperties, type PointerEvent, type ReactNode, useLayoutEffect, useRef, useState } from 'react';
import { type PointerSample, goesBack, releaseVelocity, slideMs } from './dragBack';
import classes from './PageStack.module.css';

export interface StackPage {
  key: string;
  content: ReactNode;
}

export interface PageStackProps {
  /** Bottom to top. */
  pages: readonly StackPage[];
  /** The top page was dragged back; the owner takes it off the stack. */
  onBack: () => void;
  /** A page taken off the stack has finished sliding out. */
  onExited?: (key: string) => void;
}

const snapBackMs = 200;

export function PageStack({ pages, onBack, onExited }: PageStackProps) {
  const [leaving, setLeaving] = useState<readonly StackPage[]>([]);
  const previous = useRef(pages);
  const mounted = useRef(false);
  const keyList = pages.map((p) => p.key).join('\n');

  // A page that leaves keeps its last content on screen while it slides out.
  useLayoutEffect(() => {
    const present = new Set(pages.map((p) => p.key));
    const gone = previous.current.filter((p) => !present.has(p.key));
    setLeaving((list) => {
      const kept = list.filter((p) => !present.has(p.key) && !gone.some((g) => g.key === p.key));
      return kept.length === list.length && gone.length === 0 ? list : [...kept, ...gone];
    });
  }, [keyList]);
  useLayoutEffect(() => {
    previous.current = pages;
    mounted.current = true;
  });

  const top = pages.length - 1;
  const layers = [
    ...pages.map((page, i) => ({ page, leaving: false, index: i })),
    ...leaving.map((page) => ({ page, leaving: true, index: pages.length })),
  ];
  return (
    <div className={classes.stack} style={{ '--slide-ms': `${slideMs}ms` } as CSSProperties}>
      {layers.map(({ page, leaving: out, index }) => (
        <Layer
          key={page.key}
          leaving={out}
          active={!out && index === top}
          hidden={!out && index < top - 1}
          raised={index > 0}
          animateIn={mounted.current || (index === top && top > 0)}
          draggable={!out && index === top && top > 0}
          onBack={onBack}
          onGone={() => {
            setLeaving((list) => list.filter((p) => p.key !== page.key));
            onExited?.(page.key);
          }}
        >
          {page.content}
        </Layer>
      ))}
    </div>
  );
}

interface LayerProps {
  children: ReactNode;
  leaving: boolean;
  /** The page the user works on; the others are covered and left out of focus and of the accessibility tree. */
  active: boolean;
  /** Covered by two or more pages, so not painted at all. */
  hidden: boolean;
  raised: boolean;
  animateIn: boolean;
  draggable: boolean;
  onBack: () => void;
  onGone: () => void;
}

function Layer(props: LayerProps) {
  const ref = useRef<HTMLDivElement>(null);
  const offset = useRef(0);
  const drag = useRef<{ startX: number; samples: PointerSample[] } | null>(null);
  const leavingNow = useRef(props.leaving);
  leavingNow.current = props.leaving;
  const [entering, setEntering] = useState(props.animateIn);
  const onGone = useRef(props.onGone);
  onGone.current = props.onGone;

  const moveTo = (x: number, ms: number, easing = 'ease-out') => {
    const el = ref.current;
    if (!el) return;
    el.style.transition = ms > 0 ? `transform ${ms}ms ${easing}` : 'none';
    el.style.transform = x === 0 ? '' : `translateX(${x}px)`;
    offset.current = x;
  };

  useLayoutEffect(() => {
    if (!props.leaving) return;
    const el = ref.current;
    const width = el?.offsetWidth ?? 0;
    // A page already dragged part of the way only travels the rest.
    const ms = width > 0 ? Math.round(slideMs * Math.max(0, 1 - offset.current / width)) : 0;
    if (el) {
      el.style.transition = `transform ${ms}ms cubic-bezier(0.4, 0, 0.6, 1)`;
      el.style.transform = 'translateX(100%)';
    }
    const timer = setTimeout(() => onGone.current(), ms);
    return () => clearTimeout(timer);
  }, [props.leaving]);

  const start = (e: PointerEvent<HTMLDivElement>) => {
    if (!props.draggable || e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    setEntering(false);
    drag.current = { startX: e.clientX, samples: [{ x: e.clientX, t: e.timeStamp }] };
    moveTo(0, 0);
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    d.samples.push({ x: e.clientX, t: e.timeStamp });
    if (d.samples.length > 32) d.samples.shift();
    moveTo(Math.max(0, e.clientX - d.startX), 0);
  };
  const end = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    d.samples.push({ x: e.clientX, t: e.timeStamp });
    const distance = Math.max(0, e.clientX - d.startX);
    if (goesBack({ distance, width: ref.current?.offsetWidth ?? 0, velocity: releaseVelocity(d.samples) })) {
      props.onBack();
      // The owner normally takes the page off at once; if it keeps it, the page returns.
      setTimeout(() => {
        if (!leavingNow.current) moveTo(0, snapBackMs);
      }, 0);
    } else {
      moveTo(0, snapBackMs);
    }
  };
  const cancel = () => {
    if (!drag.current) return;
    drag.current = null;
    moveTo(0, snapBackMs);
  };

  const className = [
    classes.layer,
    props.raised ? classes.raised : '',
    props.hidden ? classes.hidden : '',
    entering && !props.leaving ? classes.enter : '',
  ].join(' ');
  return (
    <div
      ref={ref}
      className={className}
      aria-hidden={props.active ? undefined : true}
      inert={!props.active}
      onAnimationEnd={(e) => {
        if (e.target === e.currentTarget) setEntering(false);
      }}
    >
      <div className={classes.scroll}>{props.children}</div>
      {props.draggable && (
        <div
          className={classes.edge}
          onPointerDown={start}
          onPointerMove={move}
          onPointerUp={end}
          onPointerCancel={cancel}
          data-testid="drag-back-edge"
        />
      )}
    </div>
  );
}
