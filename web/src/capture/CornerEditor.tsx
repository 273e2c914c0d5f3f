/**
 * "Adjust the corners": the photo with its page outline and four handles the
 * teacher drags (or moves with the arrow keys) onto the sheet's corners.
 * Handles stay inside the photo.
 */
import { Box, Button, Group, Loader, Stack, Text } from '@mantine/core';
import { IconArrowsMaximize, IconCheck, IconTrash } from '@tabler/icons-react';
import { type KeyboardEvent, type PointerEvent, useEffect, useRef, useState } from 'react';
import { type Corners } from './raster';
import { clampToPhoto, moveCorner, photoCorners } from './photoShot';

export const handleRadius = 14;
const cornerNames = ['Top-left corner', 'Top-right corner', 'Bottom-right corner', 'Bottom-left corner'];

/** Shows a canvas we already hold, without encoding it again. */
function CanvasView({ canvas }: { canvas: HTMLCanvasElement }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = host.current;
    if (!element) return;
    canvas.style.width = '100%';
    canvas.style.height = '100%';
    canvas.style.display = 'block';
    element.appendChild(canvas);
    return () => {
      if (canvas.parentNode === element) element.removeChild(canvas);
    };
  }, [canvas]);
  return <div ref={host} style={{ position: 'absolute', inset: 0 }} />;
}

export interface CornerEditorProps {
  photo: HTMLCanvasElement;
  corners: Corners;
  working: boolean;
  onApply: (corners: Corners) => void;
  onRemove: () => void;
  onCancel: () => void;
}

export function CornerEditor(props: CornerEditorProps) {
  const { photo, working } = props;
  const [corners, setCorners] = useState<Corners>(props.corners);
  const area = useRef<HTMLDivElement>(null);
  const dragging = useRef<number | null>(null);
  const { width, height } = photo;

  const place = (index: number, x: number, y: number) =>
    setCorners((c) => moveCorner(c, index, clampToPhoto(x, y, width, height)));
  const onMove = (e: PointerEvent) => {
    const rect = area.current?.getBoundingClientRect();
    if (dragging.current === null || !rect || rect.width === 0 || rect.height === 0) return;
    place(
      dragging.current,
      ((e.clientX - rect.left) / rect.width) * width,
      ((e.clientY - rect.top) / rect.height) * height,
    );
  };
  const onKey = (index: number) => (e: KeyboardEvent) => {
    const step = Math.max(width, height) / 100;
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, -step],
      ArrowDown: [0, step],
    };
    const move = moves[e.key];
    if (!move) return;
    e.preventDefault();
    const at = corners[index]!;
    place(index, at.x + move[0], at.y + move[1]);
  };
  const outline = corners.map((p) => `${p.x},${p.y}`).join(' ');

  return (
    <Stack gap="sm">
      <Text fw={600}>Adjust the corners</Text>
      <Box
        ref={area}
        onPointerMove={onMove}
        onPointerUp={() => (dragging.current = null)}
        onPointerCancel={() => (dragging.current = null)}
        // Never taller than 60 % of the screen, and never stretched: handles sit at percentages of the photo.
        style={{
          position: 'relative',
          width: `min(100%, calc(60vh * ${width / height}))`,
          aspectRatio: `${width} / ${height}`,
          margin: '0 auto',
          touchAction: 'none',
        }}
      >
        <CanvasView canvas={photo} />
        <svg
          viewBox={`0 0 ${width} ${height}`}
          preserveAspectRatio="none"
          style={{ position: 'absolute', inset: 0, width: '100%', height: '100%' }}
          aria-hidden
        >
          <polygon
            points={outline}
            fill="rgba(34, 139, 230, 0.15)"
            stroke="#228be6"
            strokeWidth={2}
            vectorEffect="non-scaling-stroke"
          />
        </svg>
        {corners.map((p, i) => (
          <button
            key={cornerNames[i]}
            type="button"
            aria-label={cornerNames[i]}
            onPointerDown={(e) => {
              e.currentTarget.setPointerCapture?.(e.pointerId);
              dragging.current = i;
            }}
            onKeyDown={onKey(i)}
            style={{
              position: 'absolute',
              left: `${(p.x / width) * 100}%`,
              top: `${(p.y / height) * 100}%`,
              width: handleRadius * 2,
              height: handleRadius * 2,
              transform: 'translate(-50%, -50%)',
              borderRadius: '50%',
              border: '2px solid white',
              background: 'rgba(34, 139, 230, 0.85)',
              padding: 0,
              cursor: 'grab',
              touchAction: 'none',
            }}
          />
        ))}
      </Box>
      <Group justify="space-between" gap="xs">
        <Group gap="xs">
          <Button
            variant="subtle"
            color="red"
            leftSection={<IconTrash size={16} />}
            onClick={props.onRemove}
            disabled={working}
          >
            {' Remove'}
          </Button>
          <Button
            variant="subtle"
            leftSection={<IconArrowsMaximize size={16} />}
            onClick={() => setCorners(photoCorners(photo))}
            disabled={working}
          >
            {' Whole photo'}
          </Button>
        </Group>
        <Group gap="xs">
          <Button variant="default" onClick={props.onCancel} disabled={working}>
            Cancel
          </Button>
          <Button
            leftSection={working ? <Loader size={14} /> : <IconCheck size={16} />}
            onClick={() => props.onApply(corners)}
            disabled={working}
          >
            {' Apply'}
          </Button>
        </Group>
      </Group>
    </Stack>
  );
}
