/** The top of the assessment page: its name (which opens the edit form) and details, its classes, and for group work the group-work line. */
import { Group, Select, Stack, Text, Title, Tooltip, UnstyledButton } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import type { Assessment, WorkGroup } from '../api/types';
import { dayAndMonth } from '../lib/format';
import { EditAssessmentDialog } from './EditAssessmentDialog';
import { groupLine } from './groupRules';
import { GroupsDialog } from './GroupsDialog';
import { SetForMoreClasses } from './HeaderActions';
import type { useCopiesData } from './queries';
import type { RosterPaper, ScoreEntry } from '../domain/roster';

export function AssessmentHeader({
  assessment: a,
  saving,
  data,
}: {
  assessment: Assessment;
  saving: boolean;
  data: ReturnType<typeof useCopiesData>;
}) {
  const [editing, setEditing] = useState(false);
  const group = a.workMode === 'group';
  const detail = [
    saving ? 'Saving…' : null,
    a.subjectName,
    a.categoryName,
    a.maxScore != null ? `out of ${a.maxScore}` : null,
    a.administeredOn ? dayAndMonth(a.administeredOn) : null,
  ].filter(Boolean);

  return (
    <Stack gap="md">
      <Group justify="space-between" align="start">
        <div>
          <Tooltip label="Edit the assessment">
            <UnstyledButton disabled={saving} aria-label={a.name} onClick={() => setEditing(true)}>
              <Title order={2}>{a.name}</Title>
            </UnstyledButton>
          </Tooltip>
          <Text c="dimmed" data-testid="assessment-detail">
            {detail.join(' · ')}
          </Text>
        </div>
        <Group gap="xs" align="end">
          <HeaderClasses assessment={a} />
          {!saving && <SetForMoreClasses assessment={a} />}
        </Group>
      </Group>
      {/* The groups dialog tells which groups have a paper, so it waits for the papers too. */}
      {group && data.groups[0]?.data && data.scores[0]?.data && data.submissions[0]?.data && (
        <GroupLine
          assessmentId={a.id}
          groups={data.groups[0].data}
          entries={data.scores[0].data.entries}
          submissions={data.submissions[0].data}
        />
      )}
      <EditAssessmentDialog assessment={a} opened={editing} onClose={() => setEditing(false)} />
    </Stack>
  );
}

/**
 * Individual work is worked on across all its classes at once, so the header
 * names them; group work shows one class at a time and lets the teacher move
 * between the copies.
 */
function HeaderClasses({ assessment: a }: { assessment: Assessment }) {
  const navigate = useNavigate();
  const classes = a.classes ?? [];
  const names = classes.map((c) => c.className);
  if (a.workMode === 'group' && classes.length > 1) {
    return (
      <Select
        size="xs"
        w={200}
        label={`Class · ${classes.length} sitting it`}
        data={classes.map((c) => ({ value: c.assessmentId, label: c.className }))}
        value={a.id}
        allowDeselect={false}
        onChange={(id) => {
          if (id && id !== a.id) void navigate({ to: '/assessments/$assessmentId', params: { assessmentId: id } });
        }}
      />
    );
  }
  const label = names.length > 1 ? `${names.length} classes` : 'Class';
  const value = names.length === 0 ? '—' : names.join(', ');
  return (
    <Tooltip label={value} disabled={names.length < 2}>
      <div data-testid="assessment-classes">
        <Text size="xs" c="dimmed">
          {label}
        </Text>
        <Text size="sm" maw={240} truncate>
          {value}
        </Text>
      </div>
    </Tooltip>
  );
}

function GroupLine(props: {
  assessmentId: string;
  groups: WorkGroup[];
  entries: ScoreEntry[];
  submissions: RosterPaper[];
}) {
  const [open, setOpen] = useState(false);
  const grouped = new Set(props.groups.flatMap((g) => g.members.map((m) => m.studentId)));
  const line = groupLine(props.groups.length, props.entries.filter((e) => !grouped.has(e.studentId)).length);
  return (
    <>
      <UnstyledButton onClick={() => setOpen(true)} data-testid="group-line">
        <Text size="sm" fw={600}>
          {line.title}
        </Text>
        <Text size="xs" c="dimmed">
          {line.hint}
        </Text>
      </UnstyledButton>
      <GroupsDialog opened={open} onClose={() => setOpen(false)} {...props} />
    </>
  );
}
