/**
 * How the TOTAL is stamped on every paper of the assessment: its look, what
 * it shows, its colour and size, and putting it back. Each choice is saved
 * at once for the whole assessment, with the stamp's position kept, and the
 * choice just made shows whether it was saved.
 */
import { Button, Group, Loader, Stack, Text, UnstyledButton } from '@mantine/core';
import { IconAlertTriangle, IconCheck } from '@tabler/icons-react';
import { type ReactNode, useState } from 'react';
import { stampColor } from './overlay/ink';
import { type StampDrawing, chosenShows, showsOptions, stampDrawing } from './overlay/stamp';
import {
  type StampPlace,
  type TotalStyle,
  defaultSpot,
  defaultTotalStyle,
  isDefaultLook,
  keptPosition,
} from './overlay/totalStyle';

export interface TotalStylePanelProps {
  style: TotalStyle;
  place: StampPlace;
  earned: number;
  max: number;
  /** Answers whether the server took the style. */
  onSave: (style: TotalStyle) => Promise<boolean>;
}

type SaveState = 'saving' | 'saved' | 'failed';

const looks: { look: TotalStyle['look']; label: string }[] = [
  { look: 'ring', label: 'Ring' },
  { look: 'box', label: 'Box' },
  { look: 'plain', label: 'Just the score' },
];
const colours: { color: TotalStyle['color']; label: string }[] = [
  { color: 'brand', label: 'Gradewise orange' },
  { color: 'red', label: 'Red pen' },
  { color: 'blue', label: 'Blue pen' },
  { color: 'black', label: 'Black pen' },
  { color: 'result', label: 'By result: green from 50%, red below' },
];
const sizes: { size: TotalStyle['size']; label: string }[] = [
  { size: 'small', label: 'S' },
  { size: 'medium', label: 'M' },
  { size: 'large', label: 'L' },
];

function Preview({ drawing }: { drawing: StampDrawing }) {
  return (
    <svg
      width={48}
      height={48 * Math.min(1, drawing.height / drawing.width)}
      viewBox={`0 0 ${drawing.width} ${drawing.height}`}
      aria-hidden
    >
      <g transform={`rotate(${drawing.rotate} ${drawing.width / 2} ${drawing.height / 2})`}>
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
            fill={drawing.ink}
            textAnchor="middle"
            fontWeight={700}
          >
            {t.text}
          </text>
        ))}
      </g>
    </svg>
  );
}

function SaveMark({ state }: { state: SaveState }) {
  if (state === 'saving') return <Loader size={12} aria-label="Saving" role="status" />;
  if (state === 'saved')
    return <IconCheck size={14} aria-label="Saved" role="status" color="var(--mantine-color-green-filled)" />;
  return <IconAlertTriangle size={14} aria-label="Not saved" role="status" color="var(--mantine-color-red-filled)" />;
}

export function TotalStylePanel({ style, place, earned, max, onSave }: TotalStylePanelProps) {
  const [last, setLast] = useState<{ option: string; state: SaveState } | null>(null);

  const save = async (option: string, change: Partial<TotalStyle>) => {
    setLast({ option, state: 'saving' });
    // The position goes with every change, so that changing the look never moves the stamp.
    const ok = await onSave({ ...style, at: keptPosition(style, place), ...change });
    setLast((now) => (now?.option === option ? { option, state: ok ? 'saved' : 'failed' } : now));
  };
  const mark = (option: string): ReactNode => (last?.option === option ? <SaveMark state={last.state} /> : null);
  const choice = (option: string, label: string, chosen: boolean, content: ReactNode, onClick: () => void) => (
    <UnstyledButton
      key={option}
      aria-label={label}
      aria-pressed={chosen}
      onClick={onClick}
      p={4}
      style={{
        borderRadius: 6,
        outline: chosen
          ? '2px solid var(--mantine-primary-color-filled)'
          : '1px solid var(--mantine-color-default-border)',
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
      }}
    >
      {content}
      {mark(option)}
    </UnstyledButton>
  );
  const shows = showsOptions(earned, max);

  return (
    <Stack gap="xs" maw={300} aria-label="TOTAL style">
      {last?.state === 'failed' ? (
        <Text size="sm" c="red">
          That change didn't save, so the papers are as they were. Try it again.
        </Text>
      ) : (
        <Text size="sm">
          Every student's paper in this assessment shows the TOTAL like this, in the same spot. Drag it to move it on
          all of them.
        </Text>
      )}
      <Text size="xs" fw={600}>
        Look
      </Text>
      <Group gap={6} role="group" aria-label="Look">
        {looks.map((l) =>
          choice(
            `look:${l.look}`,
            l.label,
            style.look === l.look,
            <Stack gap={0} align="center">
              <Preview drawing={stampDrawing({ style: { ...style, look: l.look }, earned, max, medium: 'screen' })} />
              <Text size="xs">{l.label}</Text>
            </Stack>,
            () => void save(`look:${l.look}`, { look: l.look }),
          ),
        )}
      </Group>
      {shows.length > 0 && (
        <>
          <Text size="xs" fw={600}>
            Shows
          </Text>
          <Group gap={6} role="group" aria-label="Shows">
            {shows.map((s) =>
              choice(
                `shows:${s.shows}`,
                s.label,
                chosenShows(style.shows) === s.shows,
                <Text size="sm">{s.label}</Text>,
                () => void save(`shows:${s.shows}`, { shows: s.shows }),
              ),
            )}
          </Group>
        </>
      )}
      <Text size="xs" fw={600}>
        Colour
      </Text>
      <Group gap={6} role="group" aria-label="Colour">
        {colours.map((c) =>
          choice(
            `color:${c.color}`,
            c.label,
            style.color === c.color,
            <span
              title={c.label}
              style={{
                display: 'block',
                width: 20,
                height: 20,
                borderRadius: '50%',
                background:
                  c.color === 'result'
                    ? `linear-gradient(90deg, ${stampColor('result', 1, 1)} 50%, ${stampColor('result', 0, 1)} 50%)`
                    : stampColor(c.color, 0, 0),
              }}
            />,
            () => void save(`color:${c.color}`, { color: c.color }),
          ),
        )}
      </Group>
      <Text size="xs" fw={600}>
        Size
      </Text>
      <Group gap={6} role="group" aria-label="Size">
        {sizes.map((s) =>
          choice(
            `size:${s.size}`,
            s.label,
            style.size === s.size,
            <Text size="sm" w={16} ta="center">
              {s.label}
            </Text>,
            () => void save(`size:${s.size}`, { size: s.size }),
          ),
        )}
      </Group>
      {!isDefaultLook(style) && (
        <Button
          variant="subtle"
          size="xs"
          rightSection={mark('default')}
          onClick={() =>
            void save('default', {
              look: defaultTotalStyle.look,
              shows: defaultTotalStyle.shows,
              color: defaultTotalStyle.color,
              size: defaultTotalStyle.size,
            })
          }
        >
          Back to the default ring
        </Button>
      )}
      {place.moved && (
        <Button
          variant="subtle"
          size="xs"
          rightSection={mark('spot')}
          onClick={() => void save('spot', { at: defaultSpot })}
        >
          Put back where Gradewise put it
        </Button>
      )}
    </Stack>
  );
}
