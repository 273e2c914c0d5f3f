/** The pupil list's batch bars: the summary of papers waiting for an action, and the selection mode's bar. */
import { Button, Group, Paper, Stack, Text, Tooltip } from '@mantine/core';
import { IconPlayerStop, IconRefresh } from '@tabler/icons-react';
import { papersText } from '../domain/batch';
import type { RosterRow } from '../domain/roster';
import { rowKey } from '../domain/roster';
import { type Selection, selectionActions, summaryCounts } from './selection';

export function SummaryBar(props: {
  counts: ReturnType<typeof summaryCounts>;
  busy: boolean;
  onStart: (rows: RosterRow[]) => void;
  onStop: (rows: RosterRow[]) => void;
}) {
  const { drafts, retry, grading, waiting } = props.counts;
  if (drafts.length + retry.length + grading.length + waiting.length === 0) return null;
  return (
    <Paper withBorder p="xs" aria-label="Marking summary">
      <Stack gap={4}>
        {drafts.length > 0 && (
          <Group justify="space-between">
            <Text size="sm">{`${papersText(drafts.length)} saved, not marked`}</Text>
            <Button size="xs" disabled={props.busy} onClick={() => props.onStart(drafts)}>
              {`Mark ${drafts.length}`}
            </Button>
          </Group>
        )}
        {retry.length > 0 && (
          <Group justify="space-between">
            <Text size="sm">{`${papersText(retry.length)} failed or stopped`}</Text>
            <Tooltip label="Mark these papers again">
              <Button
                size="xs"
                variant="light"
                leftSection={<IconRefresh size={14} />}
                disabled={props.busy}
                onClick={() => props.onStart(retry)}
              >
                {` Retry ${retry.length}`}
              </Button>
            </Tooltip>
          </Group>
        )}
        {grading.length > 0 && (
          <Group justify="space-between">
            <Text size="sm">{`${papersText(grading.length)} marking now`}</Text>
            <Button
              size="xs"
              color="red"
              variant="light"
              leftSection={<IconPlayerStop size={14} />}
              disabled={props.busy}
              onClick={() => props.onStop(grading)}
            >
              {' Stop'}
            </Button>
          </Group>
        )}
        {waiting.length > 0 && (
          <Group justify="space-between">
            <Text size="sm">
              {waiting.length === 1
                ? "1 paper queued: the AI service is at capacity, and it'll be marked automatically"
                : `${waiting.length} papers queued: the AI service is at capacity, and they'll be marked automatically`}
            </Text>
            <Button
              size="xs"
              color="red"
              variant="light"
              leftSection={<IconPlayerStop size={14} />}
              disabled={props.busy}
              onClick={() => props.onStop(waiting)}
            >
              {' Stop'}
            </Button>
          </Group>
        )}
      </Stack>
    </Paper>
  );
}

export function SelectionBar(props: {
  rows: RosterRow[];
  selection: Selection;
  setSelection: (s: Selection | null) => void;
  busy: boolean;
  onMark: (rows: RosterRow[]) => void;
}) {
  const actions = selectionActions(props.rows, props.selection);
  const pick = (filter: (r: RosterRow) => boolean) =>
    props.setSelection(new Set(props.rows.filter(filter).map(rowKey)));
  return (
    <Paper withBorder p="xs" aria-label="Selection">
      <Stack gap={4}>
        <Group gap={4}>
          <Text size="sm" fw={600}>{`${props.selection.size} selected`}</Text>
          <Button size="compact-xs" variant="subtle" onClick={() => pick(() => true)}>
            All
          </Button>
          <Button size="compact-xs" variant="subtle" onClick={() => pick((r) => r.lane === 'draft')}>
            Drafts
          </Button>
          <Button size="compact-xs" variant="subtle" onClick={() => pick((r) => r.marked)}>
            Marked
          </Button>
          <Button size="compact-xs" variant="subtle" onClick={() => pick(() => false)}>
            None
          </Button>
        </Group>
        <Group gap={4}>
          {actions.remark.length > 0 && (
            <Tooltip label="Mark these papers again — their current marks are replaced">
              <Button size="xs" variant="light" disabled={props.busy} onClick={() => props.onMark(actions.remark)}>
                {` Re-mark ${actions.remark.length}`}
              </Button>
            </Tooltip>
          )}
          <Button
            size="xs"
            disabled={props.busy || actions.mark.length === 0}
            onClick={() => props.onMark(actions.mark)}
          >
            {actions.mark.length > 0 ? `Mark ${actions.mark.length}` : 'Mark'}
          </Button>
          <Button size="xs" variant="default" onClick={() => props.setSelection(null)}>
            Done
          </Button>
        </Group>
        {actions.noPaper > 0 && (
          <Text size="xs" c="dimmed">
            {actions.noPaper === 1
              ? '1 student has no paper yet — scan theirs first.'
              : `${actions.noPaper} students have no paper yet — scan theirs first.`}
          </Text>
        )}
      </Stack>
    </Paper>
  );
}
