/** The top of the assessment page: its name and details, its classes, and for group work the group-work line. */
import { Button, Group, Stack, Text, Title, Tooltip, UnstyledButton } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import type { Assessment, WorkGroup } from '../api/types';
import { groupLine } from './groupRules';
import { GroupsDialog } from './GroupsDialog';
import { DeleteAssessment, SetForMoreClasses } from './HeaderActions';
import type { useCopiesData } from './queries';
import type { RosterPaper, ScoreEntry } from './roster';

const shortDate = (iso: string) => new Date(`${iso}T00:00:00`).toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });

export function AssessmentHeader({ assessment: a, saving, data }: { assessment: Assessment; saving: boolean; data: ReturnType<typeof useCopiesData> }) {
  const navigate = useNavigate();
  const group = a.workMode === 'group';
  const detail = [
    saving ? 'Saving…' : null,
    a.subjectName,
    a.categoryName,
    a.maxScore != null ? `out of ${a.maxScore}` : null,
    a.administeredOn ? shortDate(a.administeredOn) : null,
  ].filter(Boolean);
  const classNames = (a.classes ?? []).map((c) => c.className);

  return (
    <Stack gap="md">
      <Group justify="space-between" align="start">
        <div>
          <Tooltip label="Edit the assessment">
            <UnstyledButton disabled={saving} aria-label={a.name}>
              <Title order={2}>{a.name}</Title>
            </UnstyledButton>
          </Tooltip>
          <Text c="dimmed" data-testid="assessment-detail">
            {detail.join(' · ')}
          </Text>
        </div>
        <Group gap="xs">
          <Tooltip label={classNames.join(', ')} disabled={classNames.length < 2}>
            <Text size="sm">
              {classNames.length === 0 ? 'Class —' : classNames.length === 1 ? `Class ${classNames[0]}` : `${classNames.length} classes`}
            </Text>
          </Tooltip>
          {!saving && <SetForMoreClasses assessment={a} />}
          {!saving && <DeleteAssessment assessment={a} />}
          <Button variant="subtle" onClick={() => void navigate({ to: '/' })}>
            All assessments
          </Button>
        </Group>
      </Group>
      {group && data.groups[0]?.data && data.scores[0]?.data && (
        <GroupLine
          assessmentId={a.id}
          groups={data.groups[0].data}
          entries={data.scores[0].data.entries}
          submissions={data.submissions[0]?.data ?? []}
        />
      )}
    </Stack>
  );
}

function GroupLine(props: { assessmentId: string; groups: WorkGroup[]; entries: ScoreEntry[]; submissions: RosterPaper[] }) {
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

