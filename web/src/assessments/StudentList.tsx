/**
 * The pupil list "Students": selection mode, tabs with counts, search and
 * sort, the summary bar, and one row per pupil or work group.
 */
import { Avatar, Button, Checkbox, Group, Paper, Skeleton, Stack, Tabs, Text, TextInput, Tooltip } from '@mantine/core';
import { IconArrowsSort, IconChecklist, IconSearch, IconUsersGroup } from '@tabler/icons-react';
import { type ReactNode, useState } from 'react';
import { initials } from '../lib/format';
import { useMarkingOps } from '../ops/markingOps';
import { StatusPillBadge } from '../ui/StatusBadge';
import { SelectionBar, SummaryBar } from './BatchBars';
import { type RosterRow, rowKey, rowName } from '../domain/roster';
import type { ListState } from './rosterReads';
import { type SortOrder, nextSort, sortLabels } from './rosterOrder';
import { type Selection, summaryCounts } from './selection';
import { statusPill } from '../domain/status';
import { type Tab, rowDetail, tabCounts, visibleRows } from './studentListRules';

export interface ListView {
  tab: Tab;
  search: string;
  sort: SortOrder;
}

export const initialListView: ListView = { tab: 'all', search: '', sort: 'name' };

export interface StudentListProps {
  rows: readonly RosterRow[];
  state: ListState;
  /** Reads again what failed to load. */
  onRetry: () => void;
  severalCopies: boolean;
  maxScore: number | null;
  openKey: string | null;
  /** Opens a row; null closes the open one. */
  onOpen: (row: RosterRow | null) => void;
  view: ListView;
  onView: (view: ListView) => void;
  selection: Selection | null;
  onSelection: (selection: Selection | null) => void;
  /** Tools the app layer adds after " Select" (the class insights). */
  tools?: ReactNode;
  /** The print menu beside the list's title. */
  printMenu?: ReactNode;
}

const tabLabels: Record<Tab, string> = { all: 'All', marked: 'Marked', unmarked: 'Unmarked' };

export function StudentList(props: StudentListProps) {
  const { rows, view, selection } = props;
  const ops = useMarkingOps();
  const [batchBusy, setBatchBusy] = useState(false);
  const counts = tabCounts(rows);
  const shown = visibleRows(rows, view);
  const papers = (list: RosterRow[]) => list.flatMap((r) => (r.submission ? [r.submission] : []));
  const batch = async (work: () => Promise<unknown>) => {
    setBatchBusy(true);
    try {
      await work();
    } finally {
      setBatchBusy(false);
    }
  };

  return (
    <Stack gap="xs">
      <Group justify="space-between" wrap="nowrap">
        <Text fw={700}>Students</Text>
        <Group gap="xs" wrap="nowrap">
          {selection === null && (
            <Tooltip label="Select students to mark or print together">
              <Button
                size="xs"
                variant="default"
                leftSection={<IconChecklist size={14} />}
                onClick={() => props.onSelection(new Set())}
              >
                {' Select'}
              </Button>
            </Tooltip>
          )}
          {props.tools}
          {props.printMenu}
        </Group>
      </Group>
      {selection && (
        <SelectionBar
          rows={[...rows]}
          selection={selection}
          setSelection={props.onSelection}
          busy={batchBusy}
          onMark={(list) =>
            void batch(async () => {
              if (await ops.startMany(papers(list))) props.onSelection(new Set());
            })
          }
        />
      )}
      <Tabs value={view.tab} onChange={(tab) => tab && props.onView({ ...view, tab: tab as Tab })}>
        <Tabs.List grow>
          {(Object.keys(tabLabels) as Tab[]).map((tab) => (
            <Tabs.Tab key={tab} value={tab} px="xs">
              {tabLabels[tab]}{' '}
              <Text span size="xs" c="dimmed" fw={600}>
                {counts[tab]}
              </Text>
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      <Group gap="xs" wrap="nowrap">
        <TextInput
          style={{ flex: 1 }}
          leftSection={<IconSearch size={14} />}
          placeholder="Search students…"
          aria-label="Search students"
          value={view.search}
          onChange={(e) => props.onView({ ...view, search: e.currentTarget.value })}
        />
        <Tooltip label="Change sort order">
          <Button
            variant="subtle"
            leftSection={<IconArrowsSort size={14} />}
            onClick={() => props.onView({ ...view, sort: nextSort[view.sort] })}
          >
            {sortLabels[view.sort]}
          </Button>
        </Tooltip>
      </Group>
      <SummaryBar
        counts={summaryCounts(rows)}
        busy={batchBusy}
        onStart={(list) => void batch(() => ops.startMany(papers(list)))}
        onStop={(list) => void batch(() => ops.stopMany(papers(list)))}
      />
      <ListBody {...props} shown={shown} />
    </Stack>
  );
}

function ListBody(props: StudentListProps & { shown: RosterRow[] }) {
  const { state, shown, selection } = props;
  if (state.kind === 'loading') {
    return (
      <Stack gap={4} aria-busy="true" aria-label="Loading students">
        {[0, 1, 2, 3, 4].map((i) => (
          <Skeleton key={i} height={48} radius="sm" />
        ))}
      </Stack>
    );
  }
  if (state.kind === 'error') {
    return (
      <Stack gap="xs" align="flex-start" role="alert">
        <Text c="red" size="sm">
          {state.message}
        </Text>
        <Button size="xs" variant="light" onClick={props.onRetry}>
          Try again
        </Button>
      </Stack>
    );
  }
  const empty =
    props.rows.length === 0
      ? props.severalCopies
        ? 'No students in these classes.'
        : 'No students in this class.'
      : shown.length === 0
        ? 'No students match these filters.'
        : null;
  return (
    <Stack gap={4} role="list" aria-label="Students">
      {empty && (
        <Text c="dimmed" size="sm" ta="center" py="md">
          {empty}
        </Text>
      )}
      {shown.map((r) => {
        const key = rowKey(r);
        const open = key === props.openKey;
        return (
          <StudentRow
            key={key}
            row={r}
            open={open}
            maxScore={props.maxScore}
            ticked={selection ? selection.has(key) : null}
            onTick={(on) => {
              const next = new Set(selection);
              if (on) next.add(key);
              else next.delete(key);
              props.onSelection(next);
            }}
            onClick={() => props.onOpen(open ? null : r)}
          />
        );
      })}
    </Stack>
  );
}

function StudentRow(props: {
  row: RosterRow;
  open: boolean;
  maxScore: number | null;
  /** The tick box's state in selection mode; null outside it. */
  ticked: boolean | null;
  onTick: (on: boolean) => void;
  onClick: () => void;
}) {
  const { row } = props;
  const name = rowName(row);
  const detail = rowDetail(row);
  const failure = row.submission?.status === 'failed' ? row.submission.error : null;
  return (
    <Paper
      role="listitem"
      withBorder
      p="xs"
      tabIndex={0}
      aria-current={props.open ? 'true' : undefined}
      bg={props.open ? 'var(--mantine-color-indigo-light)' : undefined}
      style={{ cursor: 'pointer' }}
      onClick={props.onClick}
      onKeyDown={(e) => {
        if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) {
          e.preventDefault();
          props.onClick();
        }
      }}
    >
      <Group gap="xs" wrap="nowrap">
        {props.ticked !== null && (
          <Checkbox
            aria-label={`Select ${name}`}
            checked={props.ticked}
            onClick={(e) => e.stopPropagation()}
            onChange={(e) => props.onTick(e.currentTarget.checked)}
          />
        )}
        <Avatar size={32} radius="xl" color={row.workGroup ? 'grape' : 'indigo'}>
          {row.workGroup ? <IconUsersGroup size={18} aria-label="Work group" /> : initials(name)}
        </Avatar>
        <div style={{ flex: 1, minWidth: 0 }}>
          <Text size="sm" fw={500} truncate data-testid="student-name">
            {name}
          </Text>
          {detail && (
            <Text size="xs" c="dimmed" truncate>
              {detail}
            </Text>
          )}
          {failure && (
            <Text size="xs" c="red" lineClamp={2}>
              {failure}
            </Text>
          )}
        </div>
        <StatusPillBadge pill={statusPill(row, props.maxScore)} />
      </Group>
    </Paper>
  );
}
