/**
 * The marks of one page drawn as SVG over the page image: each question's
 * glyph and score, group totals and the total stamp, scaled to the page box
 * as displayed. With `interactive` every item can be pressed: a press that
 * travels becomes a drag and the item follows the pointer until it is let
 * go; a press that stays put (or Enter on a focused item) opens its panel.
 */
import { type KeyboardEvent, type PointerEvent, useRef, useState } from 'react';
import { type Press, movePress, releasePress, startPress } from './overlay/drag';
import type { Glyph, OverlayItem, OverlayText } from './overlay/pageMarks';
import { type PageFraction, type PagePx, type Size, px } from './overlay/units';

export interface MarksLayerProps {
  items: readonly OverlayItem[];
  /** The page box in CSS pixels, as the image is displayed. */
  box: Size<PagePx>;
  interactive: boolean;
  onDrop: (item: OverlayItem, at: { x: PageFraction; y: PageFraction }) => void;
  /** `at` is the item's point in the page box, where its panel opens. */
  onOpen: (item: OverlayItem, at: { x: number; y: number }) => void;
}

// Glyphs in a unit square centred on the mark's point.
const glyphPaths: Record<Glyph, string> = {
  tick: 'M -0.38 0.02 L -0.1 0.3 L 0.4 -0.34',
  partialTick: 'M -0.38 0.02 L -0.1 0.3 L 0.4 -0.34 M -0.02 -0.22 L 0.3 0.1',
  cross: 'M -0.32 -0.32 L 0.32 0.32 M 0.32 -0.32 L -0.32 0.32',
};

// A pale halo under every stroke and letter keeps the marks readable over
// pencil, shading or a dark scan.
const halo = { paintOrder: 'stroke', stroke: 'rgba(255,255,255,0.85)', strokeLinejoin: 'round' } as const;
const digits = { fontWeight: 700, fontVariantNumeric: 'tabular-nums', fontFamily: 'system-ui, sans-serif' } as const;

export const itemKey = (item: OverlayItem): string =>
  item.kind === 'mark' ? `mark:${item.index}` : item.kind === 'group' ? `group:${item.key}` : 'stamp';

export function itemLabel(item: OverlayItem): string {
  if (item.kind === 'mark') return item.label;
  if (item.kind === 'group')
    return `Question ${item.key.slice(item.key.lastIndexOf('#') + 1)} total: ${item.text.text}`;
  return `TOTAL ${item.drawing.texts
    .filter((t) => t.text !== 'TOTAL')
    .map((t) => t.text)
    .join(' ')}`;
}

/** The item's point in page pixels. */
export function itemPoint(item: OverlayItem, box: Size<PagePx>): { x: number; y: number } {
  const at = item.kind === 'group' ? item.text : item.at;
  return { x: at.x * box.width, y: at.y * box.height };
}

function Text({ t, box, ink }: { t: OverlayText; box: Size<PagePx>; ink: string }) {
  const size = t.size * box.height;
  return (
    <text
      x={t.x * box.width}
      y={t.y * box.height}
      fontSize={size}
      fill={ink}
      textAnchor={t.anchor}
      dominantBaseline="central"
      style={{ ...digits, ...halo, strokeWidth: size * 0.18 }}
    >
      {t.text}
    </text>
  );
}

function ItemDrawing({ item, box }: { item: OverlayItem; box: Size<PagePx> }) {
  if (item.kind === 'mark') {
    const size = item.glyphSize * box.height;
    const x = item.at.x * box.width;
    const y = item.at.y * box.height;
    return (
      <>
        <rect x={x - size / 2} y={y - size / 2} width={size} height={size} fill="transparent" />
        <path
          d={glyphPaths[item.glyph]}
          transform={`translate(${x} ${y}) scale(${size})`}
          fill="none"
          stroke={item.ink}
          strokeWidth={0.13}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
        {item.score && <Text t={item.score} box={box} ink={item.ink} />}
      </>
    );
  }
  if (item.kind === 'group') return <Text t={item.text} box={box} ink={item.ink} />;
  const d = item.drawing;
  const width = item.width * box.width;
  const scale = width / d.width;
  const transform = `translate(${item.at.x * box.width} ${item.at.y * box.height}) rotate(${d.rotate}) scale(${scale}) translate(${-d.width / 2} ${-d.height / 2})`;
  return (
    <g transform={transform}>
      <rect width={d.width} height={d.height} fill="transparent" />
      {d.frames.map((f, i) =>
        f.kind === 'ellipse' ? (
          <ellipse
            key={i}
            cx={f.cx}
            cy={f.cy}
            rx={f.rx}
            ry={f.ry}
            fill="none"
            stroke={d.ink}
            strokeWidth={f.strokeWidth}
            strokeLinecap="round"
          />
        ) : (
          <rect
            key={i}
            x={f.x}
            y={f.y}
            width={f.width}
            height={f.height}
            rx={f.radius}
            fill="none"
            stroke={d.ink}
            strokeWidth={f.strokeWidth}
          />
        ),
      )}
      {d.texts.map((t, i) => (
        <text
          key={i}
          x={t.x}
          y={t.y}
          fontSize={t.size}
          letterSpacing={t.letterSpacing}
          fill={d.ink}
          textAnchor="middle"
          style={digits}
        >
          {t.text}
        </text>
      ))}
    </g>
  );
}

interface Held {
  key: string;
  press: Press;
  pointerId: number;
}

export function MarksLayer({ items, box, interactive, onDrop, onOpen }: MarksLayerProps) {
  const svg = useRef<SVGSVGElement>(null);
  const held = useRef<Held | null>(null);
  const [dragged, setDragged] = useState<{ key: string; dx: number; dy: number } | null>(null);

  const pointer = (e: PointerEvent) => {
    const r = svg.current!.getBoundingClientRect();
    return { x: px(e.clientX - r.left), y: px(e.clientY - r.top) };
  };
  const down = (item: OverlayItem) => (e: PointerEvent<SVGGElement>) => {
    if (!interactive || e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    held.current = { key: itemKey(item), press: startPress(pointer(e)), pointerId: e.pointerId };
  };
  const move = (e: PointerEvent<SVGGElement>) => {
    const h = held.current;
    if (!h || h.pointerId !== e.pointerId) return;
    const at = pointer(e);
    h.press = movePress(h.press, at);
    if (h.press.dragging) setDragged({ key: h.key, dx: at.x - h.press.start.x, dy: at.y - h.press.start.y });
  };
  const up = (item: OverlayItem) => (e: PointerEvent<SVGGElement>) => {
    const h = held.current;
    if (!h || h.pointerId !== e.pointerId) return;
    held.current = null;
    setDragged(null);
    const release = releasePress(h.press, pointer(e), box);
    if (release.kind === 'open') onOpen(item, itemPoint(item, box));
    else onDrop(item, { x: release.x, y: release.y });
  };
  const cancel = () => {
    held.current = null;
    setDragged(null);
  };
  const key = (item: OverlayItem) => (e: KeyboardEvent) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    onOpen(item, itemPoint(item, box));
  };

  return (
    <svg
      ref={svg}
      width={box.width}
      height={box.height}
      viewBox={`0 0 ${box.width} ${box.height}`}
      style={{ position: 'absolute', inset: 0, overflow: 'visible', pointerEvents: 'none' }}
      aria-label="Marks"
      role="group"
      data-testid="marks-layer"
    >
      {items.map((item) => {
        const k = itemKey(item);
        const offset = dragged?.key === k ? `translate(${dragged.dx} ${dragged.dy})` : undefined;
        const label = itemLabel(item);
        return (
          <g
            key={k}
            data-item={k}
            transform={offset}
            role={interactive ? 'button' : 'img'}
            aria-label={label}
            tabIndex={interactive ? 0 : undefined}
            onPointerDown={down(item)}
            onPointerMove={move}
            onPointerUp={up(item)}
            onPointerCancel={cancel}
            onKeyDown={interactive ? key(item) : undefined}
            style={{
              pointerEvents: interactive ? 'all' : 'none',
              cursor: interactive ? (offset ? 'grabbing' : 'grab') : undefined,
              touchAction: 'none',
            }}
          >
            <title>{label}</title>
            <ItemDrawing item={item} box={box} />
          </g>
        );
      })}
    </svg>
  );
}
