/**
 * The insights' charts, drawn as SVG: the rings of the tiles, share bars with
 * the pass mark, the dot strip and the score distribution. Lines and labels
 * take the theme's own colours so the charts read in light and dark; only the
 * bands bring colours of their own.
 */
import { Group, Text } from '@mantine/core';
import type { ReactNode } from 'react';
import { type Band, bandColor } from './bands';
import { type DistributionBar, distributionCaption } from './distribution';
import { type DotStrip, stripAxis } from './dotStrip';

const line = 'var(--mantine-color-default-border)';
const dimmed = 'var(--mantine-color-dimmed)';
const track = 'var(--mantine-color-default-hover)';

export function Ring({
  share,
  color,
  children,
  label,
}: {
  share: number;
  color: string;
  children: ReactNode;
  label: string;
}) {
  const r = 26;
  const around = 2 * Math.PI * r;
  return (
    <div style={{ position: 'relative', width: 64, height: 64, flex: 'none' }}>
      <svg width={64} height={64} viewBox="0 0 64 64" role="img" aria-label={label}>
        <circle cx={32} cy={32} r={r} fill="none" stroke={track} strokeWidth={7} />
        <circle
          cx={32}
          cy={32}
          r={r}
          fill="none"
          stroke={color}
          strokeWidth={7}
          strokeLinecap="round"
          strokeDasharray={`${around * share} ${around}`}
          transform="rotate(-90 32 32)"
        />
      </svg>
      <Text
        fw={700}
        size="sm"
        style={{ position: 'absolute', inset: 0, display: 'grid', placeItems: 'center' }}
        aria-hidden
      >
        {children}
      </Text>
    </div>
  );
}

export interface BarPart {
  share: number;
  color: string;
}

/** A horizontal bar of one or more shares, with the pass mark drawn across it when given. */
export function ShareBar({
  parts,
  passPct,
  passTooltip,
  label,
}: {
  parts: BarPart[];
  passPct?: number;
  passTooltip?: string;
  label?: string;
}) {
  let at = 0;
  return (
    <svg
      width="100%"
      height={10}
      role={label ? 'img' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      style={{ display: 'block' }}
    >
      <rect x={0} y={1} width="100%" height={8} rx={4} fill={track} />
      {parts.map((p, i) => {
        const x = at;
        at += p.share;
        return p.share > 0 ? (
          <rect key={i} x={`${x * 100}%`} y={1} width={`${p.share * 100}%`} height={8} fill={p.color} />
        ) : null;
      })}
      {passPct !== undefined && (
        <line x1={`${passPct}%`} x2={`${passPct}%`} y1={0} y2={10} stroke="var(--mantine-color-text)" strokeWidth={2}>
          {passTooltip && <title>{passTooltip}</title>}
        </line>
      )}
    </svg>
  );
}

export const bandBar = (share: number, band: Band): BarPart[] => [{ share, color: bandColor[band] }];

/** Dots sit on this line, which leaves room under it for the axis labels. */
const axisFromBottom = 18;
const dotRadius = 5.5;

export function DotStripChart({ strip, onOpen }: { strip: DotStrip; onOpen: (studentId: string) => void }) {
  const axisY = strip.heightPx - axisFromBottom;
  return (
    <div>
      <svg
        width="100%"
        height={strip.heightPx}
        style={{ display: 'block', overflow: 'visible' }}
        aria-label="Where each student sits"
        role="group"
      >
        <line x1="0%" x2="100%" y1={axisY} y2={axisY} stroke={line} />
        {stripAxis.map((v) => (
          <text
            key={v}
            x={`${v}%`}
            y={axisY + 14}
            fontSize={10}
            fill={dimmed}
            textAnchor={v === 0 ? 'start' : v === 100 ? 'end' : 'middle'}
          >
            {`${v}%`}
          </text>
        ))}
        <line x1={`${strip.pass.x}%`} x2={`${strip.pass.x}%`} y1={0} y2={axisY} stroke={dimmed} strokeDasharray="3 3" />
        <text x={`${strip.pass.x}%`} y={9} dx={4} fontSize={10} fill={dimmed}>
          {strip.pass.label}
        </text>
        {strip.dots.map((d) => (
          <circle
            key={d.studentId}
            cx={`${d.x}%`}
            cy={axisY - dotRadius - 1 - d.lift}
            r={dotRadius}
            fill={bandColor[d.band]}
            stroke="var(--mantine-color-body)"
            role="button"
            tabIndex={0}
            aria-label={d.tooltip}
            style={{ cursor: 'pointer' }}
            onClick={() => onOpen(d.studentId)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                onOpen(d.studentId);
              }
            }}
          >
            <title>{d.tooltip}</title>
          </circle>
        ))}
      </svg>
      <Group gap="md" mt={6}>
        {strip.legend.map((l) => (
          <Group key={l.band} gap={6} wrap="nowrap">
            <span
              style={{ width: 10, height: 10, borderRadius: 5, background: bandColor[l.band], display: 'inline-block' }}
            />
            <Text size="xs" c="dimmed">
              {l.label}
            </Text>
            <Text size="xs" fw={600}>
              {l.count}
            </Text>
          </Group>
        ))}
      </Group>
    </div>
  );
}

const chartHeight = 140;

export function DistributionChart({
  bars,
  passPct,
  passLabel,
}: {
  bars: DistributionBar[];
  passPct: number;
  passLabel: string;
}) {
  const slot = 100 / bars.length;
  return (
    <div>
      <svg
        width="100%"
        height={chartHeight + 20}
        style={{ display: 'block', overflow: 'visible' }}
        role="group"
        aria-label="Score distribution"
      >
        <line x1="0%" x2="100%" y1={chartHeight} y2={chartHeight} stroke={line} />
        {bars.map((b, i) => {
          const h = b.count > 0 ? b.height * chartHeight : 1.5;
          return (
            <g key={b.label} role="img" aria-label={`${b.label}%: ${b.count}`}>
              {b.names.length > 0 && <title>{b.names.join('\n')}</title>}
              <rect
                x={`${i * slot + slot * 0.12}%`}
                y={chartHeight - h}
                width={`${slot * 0.76}%`}
                height={h}
                rx={b.count > 0 ? 3 : 0}
                fill={bandColor[b.band]}
              />
              {b.count > 0 && (
                <text
                  x={`${i * slot + slot / 2}%`}
                  y={chartHeight - h - 4}
                  fontSize={11}
                  fontWeight={600}
                  fill="var(--mantine-color-text)"
                  textAnchor="middle"
                >
                  {b.count}
                </text>
              )}
              <text x={`${i * slot + slot / 2}%`} y={chartHeight + 14} fontSize={10} fill={dimmed} textAnchor="middle">
                {b.label}
              </text>
            </g>
          );
        })}
        <line x1={`${passPct}%`} x2={`${passPct}%`} y1={0} y2={chartHeight} stroke={dimmed} strokeDasharray="3 3" />
        <text x={`${passPct}%`} y={9} dx={4} fontSize={10} fill={dimmed}>
          {passLabel}
        </text>
      </svg>
      <Text size="xs" c="dimmed" ta="center" mt={4}>
        {distributionCaption}
      </Text>
    </div>
  );
}

/** A small square or swatch for the legends. */
export function Swatch({ color, opacity = 1, label }: { color: string; opacity?: number; label: string }) {
  return (
    <Group gap={6} wrap="nowrap">
      <span style={{ width: 12, height: 12, borderRadius: 3, background: color, opacity, display: 'inline-block' }} />
      <Text size="xs" c="dimmed">
        {label}
      </Text>
    </Group>
  );
}
