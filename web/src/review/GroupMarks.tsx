/** Each work-group member's mark from the group's paper, with the adjustment the teacher gave them. */
import { Group, Paper, Stack, Text, Tooltip } from '@mantine/core';
import { IconUsersGroup } from '@tabler/icons-react';
import { scoreText } from '../domain/score';
import { type MemberMark, adjustmentText } from '../domain/paper';

export function GroupMarks({
  groupName,
  members,
  maxScore,
}: {
  groupName: string;
  members: readonly MemberMark[];
  maxScore: number | null;
}) {
  return (
    <Paper withBorder p="md" aria-label="Members' marks">
      <Text fw={600} mb="xs">
        <IconUsersGroup size={16} style={{ verticalAlign: 'middle' }} />
        {` ${groupName} · each member's mark`}
      </Text>
      <Stack gap={4}>
        {members.map((m) => (
          <Group key={m.studentId} justify="space-between" wrap="nowrap" data-testid="member-mark">
            <Text size="sm" truncate>
              {m.name}
            </Text>
            <Group gap="xs" wrap="nowrap">
              {m.adjustment !== null && (
                <Tooltip label={m.reason ?? ''} disabled={!m.reason}>
                  <Text size="sm" c={m.adjustment > 0 ? 'teal' : 'red'} truncate maw={220}>
                    {adjustmentText(m.adjustment)}
                    {m.reason ? ` · ${m.reason}` : ''}
                  </Text>
                </Tooltip>
              )}
              <Text size="sm" fw={600} style={{ whiteSpace: 'nowrap' }}>
                {scoreText(m.mark)} / {scoreText(maxScore)}
              </Text>
            </Group>
          </Group>
        ))}
      </Stack>
    </Paper>
  );
}
