/**
 * One printed sheet of marks: a scanned page fitted onto an A4 sheet, with
 * only its marks drawn, in millimetres. The scan itself is never drawn; it
 * is already in the tray. The print panel draws its preview and its printed
 * pages with it.
 */
import type { ReactNode } from 'react';
import { type Glyph, type OverlayItem, type OverlayQuestion, pageOverlay } from './pageMarks';
import { a4PrintSheet, a4Sheet, fitOnSheet } from './sheet';
import type { StampDrawing } from './stamp';
import type { PaperLayout } from './totalStyle';
import type { Size } from './units';

export interface SheetPaper {
  questions: readonly OverlayQuestion[];
  layout: PaperLayout | null;
  pageCount: number;
  maxScore: number | null;
  totalStyle: unknown;
}

export interface PrintSheetProps {
  paper: SheetPaper | null;
  /** The page drawn, from 1; null for a blank sheet. */
  page: number | null;
  /** The scanned page's pixel size; null when it would not load. */
  image: Size<number> | null;
  markerScale: number;
  blackInk: boolean;
  /** The printed sheet is a millimetre short so it never spills onto a second sheet. */
  forPrint: boolean;
  /** Height on screen in CSS pixels; in print the sheet is sized in millimetres. */
  height?: number;
}

const glyphPaths: Record<Glyph, string[]> = {
  tick: ['M -0.42 0.02 L -0.12 0.34 L 0.46 -0.38'],
  partialTick: ['M -0.42 0.02 L -0.12 0.34 L 0.46 -0.38', 'M -0.02 0.02 L 0.3 0.34'],
  cross: ['M -0.36 -0.36 L 0.36 0.36', 'M 0.36 -0.36 L -0.36 0.36'],
};

const textStyle = {
  fontWeight: 700,
  fontVariantNumeric: 'tabular-nums',
  fontFamily: 'Arial, Helvetica, sans-serif',
} as const;

function Stamp({ drawing, x, y, width }: { drawing: StampDrawing; x: number; y: number; width: number }) {
  const s = width / drawing.width;
  return (
    <g
      transform={`translate(${x} ${y}) rotate(${drawing.rotate}) scale(${s}) translate(${-drawing.width / 2} ${-drawing.height / 2})`}
    >
      {drawing.frames.map((f, i) =>
        f.kind === 'ellipse' ? (
          <ellipse
            key={i}
            cx={f.cx}
            cy={f.cy}
            rx={f.rx}
            ry={f.ry}
            fill="none"
            stroke={drawing.ink}
            strokeWidth={f.strokeWidth}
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
            stroke={drawing.ink}
            strokeWidth={f.strokeWidth}
          />
        ),
      )}
      {drawing.texts.map((t, i) => (
        <text
          key={i}
          x={t.x}
          y={t.y}
          fontSize={t.size}
          letterSpacing={t.letterSpacing}
          textAnchor="middle"
          fill={drawing.ink}
          style={textStyle}
        >
          {t.text}
        </text>
      ))}
    </g>
  );
}

function drawItem(
  item: OverlayItem,
  key: number,
  at: (x: number, y: number) => { x: number; y: number },
  box: Size<number>,
): ReactNode {
  if (item.kind === 'mark') {
    const c = at(item.at.x, item.at.y);
    const size = item.glyphSize * box.height;
    return (
      <g key={key} aria-label={item.label}>
        <g transform={`translate(${c.x} ${c.y}) scale(${size})`}>
          {glyphPaths[item.glyph].map((d) => (
            <path
              key={d}
              d={d}
              fill="none"
              stroke={item.ink}
              strokeWidth={0.13}
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          ))}
        </g>
        {item.score && (
          <text
            {...at(item.score.x, item.score.y)}
            fontSize={item.score.size * box.height}
            dominantBaseline="central"
            fill={item.ink}
            style={textStyle}
          >
            {item.score.text}
          </text>
        )}
      </g>
    );
  }
  if (item.kind === 'group') {
    return (
      <text
        key={key}
        {...at(item.text.x, item.text.y)}
        fontSize={item.text.size * box.height}
        textAnchor={item.text.anchor}
        dominantBaseline="central"
        fill={item.ink}
        style={textStyle}
      >
        {item.text.text}
      </text>
    );
  }
  const c = at(item.at.x, item.at.y);
  return <Stamp key={key} drawing={item.drawing} x={c.x} y={c.y} width={item.width * box.width} />;
}

export function PrintSheet({ paper, page, image, markerScale, blackInk, forPrint, height }: PrintSheetProps) {
  const sheet = forPrint ? a4PrintSheet : a4Sheet;
  const rect = fitOnSheet(image, sheet);
  const box = { width: rect.width as number, height: rect.height as number };
  const items =
    paper && page !== null
      ? pageOverlay({
          questions: paper.questions,
          layout: paper.layout,
          pageCount: paper.pageCount,
          page,
          maxScore: paper.maxScore,
          totalStyle: paper.totalStyle,
          media: { medium: 'print', box: rect, markerScale },
          blackInk,
        })
      : [];
  const at = (x: number, y: number) => ({ x: rect.left + x * rect.width, y: rect.top + y * rect.height });
  const size = forPrint
    ? { width: `${sheet.width}mm`, height: `${sheet.height}mm` }
    : { width: ((height ?? 297) * sheet.width) / sheet.height, height: height ?? 297 };
  return (
    <svg
      viewBox={`0 0 ${sheet.width} ${sheet.height}`}
      {...size}
      role="img"
      aria-label={page === null ? 'Blank page' : `Marks of page ${page}`}
      style={{ display: 'block', background: '#fff' }}
    >
      {items.map((item, i) => drawItem(item, i, at, box))}
    </svg>
  );
}
