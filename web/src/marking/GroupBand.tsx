/** The work-group band of a group-work paper: who gets its marks, and each member's mark and adjustment. */
import { Avatar, Group, Paper, Popover, Text, Tooltip, UnstyledButton } from '@mantine/core';
import { IconUsersGroup } from '@tabler/icons-react';
import { useState } from 'react';
import type { RowGroup } from '../domain/roster';
import { initials } from '../lib/format';
import { type MemberMark, type PaperRecord, adjustmentText, groupMark, memberMarks } from '../domain/paper';
import { AdjustmentPanel } from './AdjustmentPanel';
import { scoreText } from '../domain/score';

function MemberChip(props: {
  member: MemberMark;
  assessmentId: string;
  workGroupId: string;
  groupMark: number | null;
  maxScore: number | null;
}) {
  const { member } = props;
  const [open, setOpen] = useState(false);
  const tip = member.reason ? `${member.name}: ${member.reason}` : `Adjust ${member.name}'s mark`;
  return (
    <Popover opened={open} onChange={setOpen} trapFocus withArrow shadow="md" position="bottom-start">
      <Popover.Target>
        <Tooltip label={tip} disabled={open}>
          <UnstyledButton
            onClick={() => setOpen((o) => !o)}
            data-testid="member-chip"
            style={{
              border: '1px solid var(--mantine-color-default-border)',
              borderRadius: 999,
              padding: '2px 10px 2px 2px',
            }}
          >
            <Group gap={6} wrap="nowrap">
              <Avatar size="sm" radius="xl" color="indigo">
                {initials(member.name)}
              </Avatar>
              <Text size="sm">{member.firstName}</Text>
              <Text size="sm" fw={600}>
                {`${scoreText(member.mark)}/${scoreText(props.maxScore)}`}
              </Text>
              {member.adjustment !== null && (
                <Text size="sm" c={member.adjustment > 0 ? 'teal' : 'red'} data-testid="member-adjustment">
                  {adjustmentText(member.adjustment)}
                </Text>
              )}
            </Group>
          </UnstyledButton>
        </Tooltip>
      </Popover.Target>
      <Popover.Dropdown>
        <AdjustmentPanel
          member={{
            assessmentId: props.assessmentId,
            workGroupId: props.workGroupId,
            studentId: member.studentId,
            name: member.name,
            firstName: member.firstName,
            adjustment: member.adjustment,
            reason: member.reason,
          }}
          groupMark={props.groupMark}
          maxScore={props.maxScore}
          onDone={() => setOpen(false)}
        />
      </Popover.Dropdown>
    </Popover>
  );
}

export function GroupBand(props: {
  name: string;
  assessmentId: string;
  group: RowGroup | null;
  paper: PaperRecord | null;
  maxScore: number | null;
}) {
  const { group } = props;
  if (!group) {
    return (
      <Paper withBorder p="xs" aria-label="Work group">
        <Text size="sm" c="dimmed">{`Not in a group — this paper counts for ${props.name} only.`}</Text>
      </Paper>
    );
  }
  const members = memberMarks(group, props.paper, props.maxScore);
  const base = groupMark(props.paper, props.maxScore);
  return (
    <Paper withBorder p="xs" aria-label="Work group">
      <Group gap="xs" mb="xs">
        <IconUsersGroup size={18} />
        <Text size="sm" fw={600}>
          Group work
        </Text>
        <Text size="sm" c="dimmed">
          {`· every member gets this paper's marks${members.length > 1 ? ` (${members.length} students)` : ''}`}
        </Text>
      </Group>
      <Group gap="xs">
        {members.map((m) => (
          <MemberChip
            key={m.studentId}
            member={m}
            assessmentId={props.assessmentId}
            workGroupId={group.id}
            groupMark={base}
            maxScore={props.maxScore}
          />
        ))}
      </Group>
    </Paper>
  );
}
