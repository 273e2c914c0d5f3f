/**
 * Remove mode of a paper's pages: the pages become selectable, and a bar
 * counts the selection and removes it (the whole paper when every page is
 * selected). Shared by the pages side and the compact layout's pages.
 */
import { ActionIcon, Button, Checkbox, Group, Text, Tooltip } from '@mantine/core';
import { IconTrash, IconX } from '@tabler/icons-react';
import { usePaperState } from './paperState';
import { type Removal, pageRemoveLabel, removalOf, removeButtonText, selectedPages } from './removePages';

export interface PageRemoval {
  remove: (removal: Removal) => Promise<boolean>;
  /** While any call of the view runs. */
  disabled: boolean;
}

/** `paperKey` names the paper where the view stays up for the next one, which starts out of remove mode. */
export function useRemoveMode(pageIds: readonly string[], paperKey = '') {
  const [selected, setSelected] = usePaperState<Set<string> | null>(paperKey, null);
  const chosen = selected ? selectedPages(selected, pageIds) : [];
  return {
    on: selected !== null,
    start: () => setSelected(new Set()),
    stop: () => setSelected(null),
    isSelected: (id: string) => selected?.has(id) ?? false,
    toggle: (id: string) =>
      setSelected((s) => {
        const next = new Set(s);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    setAll: (all: boolean) => setSelected(new Set(all ? pageIds : [])),
    count: chosen.length,
    total: pageIds.length,
    /** The ids to send, or null when nothing is selected. */
    removal: () => (selected ? removalOf(selected, pageIds) : null),
  };
}

export type RemoveMode = ReturnType<typeof useRemoveMode>;

export function RemoveBar({ mode, removal }: { mode: RemoveMode; removal: PageRemoval }) {
  const all = mode.count === mode.total;
  const submit = async () => {
    const r = mode.removal();
    if (!r) return;
    if (await removal.remove(r)) mode.stop();
  };
  return (
    <Group justify="space-between" gap="xs" mb="xs" aria-label="Remove pages">
      <Group gap="xs">
        <Text size="sm" fw={600}>{`${mode.count} of ${mode.total} selected`}</Text>
        <Button variant="subtle" size="compact-sm" onClick={() => mode.setAll(!all)}>
          {all ? 'Deselect all' : 'Select all'}
        </Button>
      </Group>
      <Group gap="xs">
        <Button variant="default" size="xs" leftSection={<IconX size={14} />} onClick={mode.stop}>
          {' Cancel'}
        </Button>
        <Button
          color="red"
          size="xs"
          leftSection={<IconTrash size={14} />}
          disabled={mode.count === 0 || removal.disabled}
          onClick={() => void submit()}
        >
          {removeButtonText(mode.count, mode.total)}
        </Button>
      </Group>
    </Group>
  );
}

/** The tick box over a page in remove mode. */
export function PageToggle({ mode, id, page }: { mode: RemoveMode; id: string; page: number }) {
  return (
    <Checkbox
      aria-label={`Toggle page ${page} selected`}
      checked={mode.isSelected(id)}
      onChange={() => mode.toggle(id)}
      style={{ position: 'absolute', top: 4, left: 4, zIndex: 1 }}
    />
  );
}

/** The small remove button on one page's thumbnail. */
export function PageRemoveButton({
  removal,
  id,
  page,
  total,
}: {
  removal: PageRemoval;
  id: string;
  page: number;
  total: number;
}) {
  const { label, tooltip } = pageRemoveLabel(page, total);
  return (
    <Tooltip label={tooltip ?? label}>
      <ActionIcon
        size="xs"
        color="red"
        variant="filled"
        radius="xl"
        aria-label={label}
        disabled={removal.disabled}
        onClick={() => void removal.remove(total === 1 ? { kind: 'paper' } : { kind: 'pages', imageIds: [id] })}
        style={{ position: 'absolute', top: 2, right: 2, zIndex: 1 }}
      >
        <IconX size={10} />
      </ActionIcon>
    </Tooltip>
  );
}
