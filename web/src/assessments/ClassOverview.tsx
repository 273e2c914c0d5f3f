/** The work area when no pupil is open: how far the class is, what is left, and the next pupil to mark. */
import { Badge, Button, Group, Paper, RingProgress, Stack, Text } from '@mantine/core';
import { IconStack2 } from '@tabler/icons-react';
import type { ReactNode } from 'react';
import { classOverview } from './overviewRules';
import { type RosterRow, rowName } from '../domain/roster';

export interface ClassOverviewProps {
  rows: readonly RosterRow[];
  assessmentName: string;
  onOpen: (row: RosterRow) => void;
  /** The way into Auto for the assessment's unassigned papers, when it has some. */
  unassigned: ReactNode;
  onAuto: () => void;
}

export function ClassOverview(props: ClassOverviewProps) {
  const { marked, total, chips, next } = classOverview(props.rows);
  const percent = total > 0 ? Math.round((marked / total) * 100) : 0;
  return (
    <Paper withBorder p="xl" maw={560} mx="auto" aria-label="Class overview">
      <Stack align="center" gap="sm">
        <RingProgress
          size={120}
          thickness={10}
          roundCaps
          sections={[{ value: percent, color: total > 0 && marked === total ? 'teal' : 'indigo' }]}
          label={
            <Text ta="center" fw={700}>
              {percent}%
            </Text>
          }
        />
        <Text fw={700} size="lg">{`${marked} of ${total} marked`}</Text>
        <Text c="dimmed">{props.assessmentName}</Text>
        {chips.length > 0 && (
          <Group gap="xs" justify="center" aria-label="Still to mark">
            {chips.map((chip) => (
              <Badge key={chip} variant="light" color="gray" size="lg" tt="none">
                {chip}
              </Badge>
            ))}
          </Group>
        )}
        {next?.kind === 'mark' && (
          <Button mt="sm" onClick={() => props.onOpen(next.row)}>
            {`Mark ${rowName(next.row)}`}
          </Button>
        )}
        {next?.kind === 'queued' && (
          <Text size="sm" c="dimmed" ta="center">
            {next.text}
          </Text>
        )}
        {next?.kind === 'done' && (
          <Text size="sm" c="teal" fw={600}>
            Everyone is marked.
          </Text>
        )}
        {props.unassigned}
        <Button variant="subtle" leftSection={<IconStack2 size={16} />} onClick={props.onAuto}>
          {' Or turn on Auto to mark everyone from one stack'}
        </Button>
      </Stack>
    </Paper>
  );
}
