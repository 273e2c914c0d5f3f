/**
 * Choosing the pupils to print and putting them in the order their papers
 * lie in the tray: ticking, class chips, search, dragging or arrow keys.
 */
import { ActionIcon, Button, Checkbox, Chip, Group, ScrollArea, Stack, Text, TextInput, Tooltip } from '@mantine/core';
import { IconArrowsSort, IconArrowsUpDown, IconGripVertical, IconSearch } from '@tabler/icons-react';
import { type KeyboardEvent, type PointerEvent, useRef, useState } from 'react';
import type { RosterRow } from '../domain/roster';
import { counted } from '../lib/format';
import { displayName, naturalCompare, pageCount, pupilId } from './candidates';
import { alreadyPrintingNote, withoutPaperNote } from './texts';

export interface PupilPickerProps {
  candidates: readonly RosterRow[];
  picked: readonly string[];
  /** `moved` when the order changed by dragging or the keys (which saves it). */
  onPicked: (next: string[], moved: boolean) => void;
  /** Adds several pupils at once, in stored tray order. */
  onAddMany: (ids: string[]) => void;
  onByName: () => void;
  /** Roster pupils who are not candidates. */
  withoutPaper: number;
}

/** While dragging near the list's top or bottom edge, it scrolls this many pixels each frame. */
const edgeScroll = { zone: 36, step: 9 } as const;

export function PupilPicker(props: PupilPickerProps) {
  const { candidates, picked } = props;
  const [chip, setChip] = useState('All');
  const [search, setSearch] = useState('');
  const byId = new Map(candidates.map((c) => [pupilId(c), c] as const));
  const pickedRows = picked.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  const classes = [...new Set(candidates.map((c) => c.className))].sort(naturalCompare);
  const needle = search.trim().toLowerCase();
  const matches = (r: RosterRow) =>
    (chip === 'All' || r.className === chip) && (needle === '' || displayName(r).toLowerCase().includes(needle));
  const chosen = new Set(picked);
  const notPrinting = candidates.filter((c) => !chosen.has(pupilId(c)) && matches(c));
  const pickedMatches = pickedRows.filter(matches);

  const tick = (id: string, on: boolean) =>
    props.onPicked(on ? [...picked, id] : picked.filter((p) => p !== id), false);
  const addLabel = needle
    ? `Add these ${notPrinting.length}`
    : chip !== 'All'
      ? `Add all ${notPrinting.length}`
      : 'Add all';

  let note: string | null = null;
  if (notPrinting.length === 0) {
    if (needle && pickedMatches.length > 0) note = alreadyPrintingNote(pickedMatches.map(displayName));
    else if (needle || pickedMatches.length === 0) note = 'No student matches.';
    else note = 'Everyone here is printing.';
  }

  return (
    <Stack gap="xs" h="100%" aria-label="Students to print">
      <Group justify="space-between">
        <Text fw={700}>Students</Text>
        <Text size="sm" c="dimmed">
          {picked.length} of {candidates.length}
        </Text>
      </Group>
      {classes.length > 1 && (
        <Chip.Group value={chip} onChange={(v) => setChip(String(v))}>
          <Group gap={4}>
            {['All', ...classes].map((c) => (
              <Chip key={c} value={c} size="xs">
                {c}
              </Chip>
            ))}
          </Group>
        </Chip.Group>
      )}
      <TextInput
        size="xs"
        leftSection={<IconSearch size={14} />}
        placeholder="Search, Enter to add"
        aria-label="Search students to print"
        value={search}
        onChange={(e) => setSearch(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && notPrinting[0]) {
            e.preventDefault();
            tick(pupilId(notPrinting[0]), true);
          }
        }}
      />
      <ScrollArea.Autosize mah="100%" type="auto" style={{ flex: 1 }}>
        <OrderList {...props} rows={pickedRows} />
        <Group justify="space-between" mt="sm">
          <Text fw={600} size="sm">
            Not printing
          </Text>
          {notPrinting.length > 0 && (
            <Button size="compact-xs" variant="subtle" onClick={() => props.onAddMany(notPrinting.map(pupilId))}>
              {addLabel}
            </Button>
          )}
        </Group>
        <Stack gap={2} role="list" aria-label="Not printing">
          {notPrinting.map((r) => (
            <div role="listitem" key={pupilId(r)}>
              <Checkbox
                size="xs"
                checked={false}
                onChange={() => tick(pupilId(r), true)}
                label={`${displayName(r)} · ${r.className}`}
              />
            </div>
          ))}
        </Stack>
        {note && (
          <Text size="xs" c="dimmed" mt={4}>
            {note}
          </Text>
        )}
        {props.withoutPaper > 0 && (
          <Text size="xs" c="dimmed" mt={4}>
            {withoutPaperNote(props.withoutPaper)}
          </Text>
        )}
      </ScrollArea.Autosize>
    </Stack>
  );
}

function OrderList(props: PupilPickerProps & { rows: RosterRow[] }) {
  const { rows, picked } = props;
  const listRef = useRef<HTMLDivElement>(null);
  const drag = useRef<{ id: string; order: string[]; y: number; frame: number } | null>(null);
  const [dragOrder, setDragOrder] = useState<string[] | null>(null);
  const order = dragOrder ?? [...picked];
  const byId = new Map(rows.map((r) => [pupilId(r), r] as const));

  const move = (id: string, to: number) => {
    const next = picked.filter((p) => p !== id);
    next.splice(Math.max(0, Math.min(to, next.length)), 0, id);
    props.onPicked(next, true);
  };
  const onKey = (e: KeyboardEvent, id: string, index: number) => {
    const to = { ArrowUp: index - 1, ArrowDown: index + 1, Home: 0, End: picked.length - 1 }[e.key];
    if (to === undefined || to < 0 || to >= picked.length || to === index) return;
    e.preventDefault();
    move(id, to);
    requestAnimationFrame(() => listRef.current?.querySelectorAll<HTMLElement>('[data-handle]')[to]?.focus());
  };

  const indexAt = (y: number): number => {
    const items = [...(listRef.current?.querySelectorAll<HTMLElement>('[data-order-item]') ?? [])];
    const found = items.findIndex((el) => y < el.getBoundingClientRect().top + el.getBoundingClientRect().height / 2);
    return found < 0 ? items.length - 1 : found;
  };
  const scrollParent = (): HTMLElement | null =>
    listRef.current?.closest('[data-radix-scroll-area-viewport], .mantine-ScrollArea-viewport') ?? null;
  const autoScroll = () => {
    const d = drag.current;
    const viewport = scrollParent();
    if (!d || !viewport) return;
    const box = viewport.getBoundingClientRect();
    if (d.y < box.top + edgeScroll.zone) viewport.scrollTop -= edgeScroll.step;
    else if (d.y > box.bottom - edgeScroll.zone) viewport.scrollTop += edgeScroll.step;
    d.frame = requestAnimationFrame(autoScroll);
  };
  const onPointerDown = (e: PointerEvent, id: string) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { id, order: [...picked], y: e.clientY, frame: requestAnimationFrame(autoScroll) };
    setDragOrder([...picked]);
  };
  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    d.y = e.clientY;
    const to = indexAt(e.clientY);
    const next = d.order.filter((p) => p !== d.id);
    next.splice(to, 0, d.id);
    d.order = next;
    setDragOrder(next);
  };
  const onPointerUp = () => {
    const d = drag.current;
    if (!d) return;
    cancelAnimationFrame(d.frame);
    drag.current = null;
    setDragOrder(null);
    if (d.order.join('\n') !== picked.join('\n')) props.onPicked(d.order, true);
  };

  return (
    <Stack gap={4}>
      <Group justify="space-between">
        <Text fw={600} size="sm">
          Print order
        </Text>
        <Group gap={2}>
          <Button
            size="compact-xs"
            variant="subtle"
            leftSection={<IconArrowsSort size={12} />}
            onClick={props.onByName}
            disabled={picked.length < 2}
          >
            By name
          </Button>
          <Tooltip label="Reverse the order">
            <ActionIcon
              size="sm"
              variant="subtle"
              aria-label="Reverse the order"
              disabled={picked.length < 2}
              onClick={() => props.onPicked([...picked].reverse(), true)}
            >
              <IconArrowsUpDown size={14} />
            </ActionIcon>
          </Tooltip>
          <Button
            size="compact-xs"
            variant="subtle"
            disabled={picked.length === 0}
            onClick={() => props.onPicked([], false)}
          >
            Clear
          </Button>
        </Group>
      </Group>
      <Stack gap={2} ref={listRef} role="list" aria-label="Print order">
        {order.map((id, index) => {
          const r = byId.get(id);
          if (!r) return null;
          const name = displayName(r);
          return (
            <Group
              key={id}
              gap={4}
              wrap="nowrap"
              role="listitem"
              data-order-item
              aria-label={name}
              style={{ opacity: drag.current?.id === id ? 0.6 : 1 }}
            >
              <ActionIcon
                data-handle
                size="sm"
                variant="subtle"
                color="gray"
                aria-label={`Move ${name} (arrow keys)`}
                style={{ cursor: 'grab', touchAction: 'none' }}
                onKeyDown={(e) => onKey(e, id, index)}
                onPointerDown={(e) => onPointerDown(e, id)}
                onPointerMove={onPointerMove}
                onPointerUp={onPointerUp}
                onPointerCancel={onPointerUp}
              >
                <IconGripVertical size={14} />
              </ActionIcon>
              <Checkbox
                size="xs"
                checked
                aria-label={`Print ${name}`}
                onChange={() =>
                  props.onPicked(
                    picked.filter((p) => p !== id),
                    false,
                  )
                }
              />
              <Text size="sm" w={20} ta="right" c="dimmed">
                {index + 1}
              </Text>
              <div style={{ minWidth: 0, flex: 1 }}>
                <Text size="sm" truncate>
                  {name}
                </Text>
                <Text size="xs" c="dimmed">
                  {r.className} · {counted(pageCount(r), 'page', 'pages')}
                </Text>
              </div>
            </Group>
          );
        })}
      </Stack>
      <Text size="xs" c="dimmed">
        {picked.length > 1
          ? "Same order as the papers in the printer: the first student's paper is fed first. Drag to match."
          : picked.length === 0
            ? 'Tick the students to print below.'
            : ''}
      </Text>
    </Stack>
  );
}
