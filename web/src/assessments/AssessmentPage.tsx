/**
 * The page of one opened assessment: its header, the roster of its copies
 * with the summary bar and selection mode, and the chosen pupil's paper.
 */
import { Alert, Badge, Button, Checkbox, Group, Loader, Paper, ScrollArea, Stack, Text, TextInput, Tooltip } from '@mantine/core';
import { IconPlayerStop, IconRefresh } from '@tabler/icons-react';
import { useState } from 'react';
import type { Assessment } from '../api/types';
import { AssessmentHeader } from './AssessmentHeader';
import { papersText } from '../marking/batch';
import { useMarkingOps } from '../marking/operations';
import { PaperPanel } from '../marking/PaperPanel';
import { StatusBadge } from '../marking/StatusBadge';
import { useCreation } from './creation';
import { useAssessment, useCopiesData } from './queries';
import { type RosterRow, buildRows, rowKey, rowName, rowSearchText } from './roster';
import { type Selection, selectionActions, summaryCounts } from './selection';

export function AssessmentPage({ assessmentId }: { assessmentId: string }) {
  const assessment = useAssessment(assessmentId);
  const saving = useCreation((s) => s.states[assessmentId] === 'saving');
  const a = assessment.data;
  if (!a) {
    if (assessment.isError) return <Alert color="red" m="md" title="Couldn't load the assessment">{assessment.error.message}</Alert>;
    return <Loader m="xl" />;
  }
  return <Workspace assessment={a} saving={saving} />;
}

function copiesOf(a: Assessment): { id: string; className: string }[] {
  const own = a.classes?.find((c) => c.assessmentId === a.id)?.className ?? '';
  if (a.workMode !== 'group' && a.classes && a.classes.length > 1) return a.classes.map((c) => ({ id: c.assessmentId, className: c.className }));
  return [{ id: a.id, className: own }];
}

function Workspace({ assessment: a, saving }: { assessment: Assessment; saving: boolean }) {
  const ops = useMarkingOps();
  const copies = copiesOf(a);
  const ids = copies.map((c) => c.id);
  const group = a.workMode === 'group';
  const data = useCopiesData(ids, group, saving);
  const maxScore = data.scores[0]?.data?.assessment.maxScore ?? a.maxScore ?? null;
  const rows = copies.flatMap((c, i) =>
        data.scores[i]?.data
          ? buildRows(
              {
                assessmentId: c.id,
                className: c.className,
                entries: data.scores[i]!.data!.entries,
                submissions: data.submissions[i]?.data ?? [],
                workGroups: data.groups[i]?.data,
              },
              a.workMode ?? 'individual',
            )
          : [],
  );
  const [search, setSearch] = useState('');
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [batchBusy, setBatchBusy] = useState(false);
  const shown = rows.filter((r) => rowSearchText(r).includes(search.trim().toLowerCase()));
  const selected = rows.find((r) => rowKey(r) === selectedKey) ?? null;
  const counts = summaryCounts(rows);
  const batch = async (work: () => Promise<unknown>) => {
    setBatchBusy(true);
    try {
      await work();
    } finally {
      setBatchBusy(false);
    }
  };
  const papers = (list: RosterRow[]) => list.flatMap((r) => (r.submission ? [r.submission] : []));

  return (
    <Stack p="md" gap="md">
      <AssessmentHeader assessment={a} saving={saving} data={data} />
      <SummaryBar counts={counts} busy={batchBusy} onStart={(list) => void batch(() => ops.startMany(papers(list)))} onStop={(list) => void batch(() => ops.stopMany(papers(list)))} />
      <Group align="start" gap="md" wrap="nowrap">
        <Stack w={320} gap="xs">
          <Group gap="xs">
            <TextInput placeholder="Search" aria-label="Search students" value={search} onChange={(e) => setSearch(e.currentTarget.value)} style={{ flex: 1 }} />
            {selection ? null : (
              <Tooltip label="Select students to mark or print together">
                <Button variant="default" onClick={() => setSelection(new Set())}>
                  {' Select'}
                </Button>
              </Tooltip>
            )}
          </Group>
          {selection && (
            <SelectionBar
              rows={rows}
              selection={selection}
              setSelection={setSelection}
              busy={batchBusy}
              onMark={(list) =>
                void batch(async () => {
                  if (await ops.startMany(papers(list))) setSelection(new Set());
                })
              }
            />
          )}
          <ScrollArea.Autosize mah="70vh">
            <Stack gap={4} role="list" aria-label="Students">
              {shown.map((r) => (
                <Paper
                  key={rowKey(r)}
                  role="listitem"
                  withBorder
                  p="xs"
                  bg={rowKey(r) === selectedKey ? 'var(--mantine-color-indigo-light)' : undefined}
                  style={{ cursor: 'pointer' }}
                  onClick={() => setSelectedKey(rowKey(r))}
                >
                  <Group gap="xs" wrap="nowrap">
                    {selection && (
                      <Checkbox
                        aria-label={`Select ${rowName(r)}`}
                        checked={selection.has(rowKey(r))}
                        onClick={(e) => e.stopPropagation()}
                        onChange={(e) => {
                          const next = new Set(selection);
                          if (e.currentTarget.checked) next.add(rowKey(r));
                          else next.delete(rowKey(r));
                          setSelection(next);
                        }}
                      />
                    )}
                    <Text size="sm" style={{ flex: 1 }} truncate>
                      {rowName(r)}
                    </Text>
                    {r.submission ? <StatusBadge status={r.submission.status} error={r.submission.error} /> : r.marked ? <Badge variant="outline">{r.entry.marks}</Badge> : null}
                  </Group>
                </Paper>
              ))}
            </Stack>
          </ScrollArea.Autosize>
        </Stack>
        <div style={{ flex: 1, minWidth: 0 }}>
          {selected ? (
            <PaperPanel row={selected} assessmentIds={ids} maxScore={maxScore} assessmentName={a.name} onNext={null} />
          ) : (
            <Text c="dimmed">Pick a student to see their paper.</Text>
          )}
        </div>
      </Group>
    </Stack>
  );
}

function SummaryBar(props: {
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
              <Button size="xs" variant="light" leftSection={<IconRefresh size={14} />} disabled={props.busy} onClick={() => props.onStart(retry)}>
                {` Retry ${retry.length}`}
              </Button>
            </Tooltip>
          </Group>
        )}
        {grading.length > 0 && (
          <Group justify="space-between">
            <Text size="sm">{`${papersText(grading.length)} marking now`}</Text>
            <Button size="xs" color="red" variant="light" leftSection={<IconPlayerStop size={14} />} disabled={props.busy} onClick={() => props.onStop(grading)}>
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
            <Button size="xs" color="red" variant="light" leftSection={<IconPlayerStop size={14} />} disabled={props.busy} onClick={() => props.onStop(waiting)}>
              {' Stop'}
            </Button>
          </Group>
        )}
      </Stack>
    </Paper>
  );
}

function SelectionBar(props: {
  rows: RosterRow[];
  selection: Selection;
  setSelection: (s: Selection | null) => void;
  busy: boolean;
  onMark: (rows: RosterRow[]) => void;
}) {
  const actions = selectionActions(props.rows, props.selection);
  const pick = (filter: (r: RosterRow) => boolean) => props.setSelection(new Set(props.rows.filter(filter).map(rowKey)));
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
          <Button size="xs" disabled={props.busy || actions.mark.length === 0} onClick={() => props.onMark(actions.mark)}>
            {actions.mark.length > 0 ? `Mark ${actions.mark.length}` : 'Mark'}
          </Button>
          <Button size="xs" variant="default" onClick={() => props.setSelection(null)}>
            Done
          </Button>
        </Group>
        {actions.noPaper > 0 && (
          <Text size="xs" c="dimmed">
            {actions.noPaper === 1 ? '1 student has no paper yet — scan theirs first.' : `${actions.noPaper} students have no paper yet — scan theirs first.`}
          </Text>
        )}
      </Stack>
    </Paper>
  );
}
