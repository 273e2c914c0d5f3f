/** The results side of a pupil's paper, by the paper's state. */
import { Alert, Button, Group, Paper, Text } from '@mantine/core';
import type { ComponentType } from 'react';
import type { RowGroup } from '../domain/roster';
import type { PaperRecord } from '../domain/paper';
import { LiveView } from './LiveView';
import { scoreText } from '../domain/score';

function Panel(props: { title: string; children: React.ReactNode }) {
  return (
    <Paper withBorder p="md">
      <Text fw={600}>{props.title}</Text>
      <Text size="sm" c="dimmed" component="div">
        {props.children}
      </Text>
    </Paper>
  );
}

export interface MarkedResultsProps {
  paper: PaperRecord;
  maxScore: number | null;
  group: RowGroup | null;
}

export function ResultsSide(props: {
  paper: PaperRecord | null;
  /** The gradebook mark, for a pupil without a paper. */
  recorded: number | null;
  group: RowGroup | null;
  busy: boolean;
  onStart: () => void;
  assessmentIds: readonly string[];
  maxScore: number | null;
  markedResults: ComponentType<MarkedResultsProps>;
}) {
  const { paper } = props;
  if (!paper) {
    if (props.recorded !== null) {
      return (
        <Paper withBorder p="md" aria-label="Results">
          <Text size="sm" c="dimmed">
            Recorded score
          </Text>
          <Group gap={4} align="baseline">
            <Text fw={700} size="xl" data-testid="recorded-score">
              {scoreText(props.recorded)}
            </Text>
            <Text c="dimmed">{` / ${scoreText(props.maxScore)}`}</Text>
          </Group>
          <Text size="sm" c="dimmed" mt="xs">
            Entered directly in the gradebook — not marked with Gradewise.
          </Text>
        </Paper>
      );
    }
    return (
      <Panel title="Not marked yet">
        This student hasn't been marked with Gradewise. Upload their paper and start a run to see the breakdown here.
      </Panel>
    );
  }
  switch (paper.status) {
    case 'draft':
      return (
        <Panel title="Ready to mark">
          The pages are saved. Start Marking to have Gradewise mark them.
          <Button mt="sm" display="block" disabled={props.busy} onClick={props.onStart}>
            Start Marking
          </Button>
        </Panel>
      );
    case 'waiting':
      return (
        <Panel title="The AI service is at capacity">
          This paper is queued and will be marked automatically as soon as there's capacity. You can keep working.
        </Panel>
      );
    case 'grading':
      return <LiveView submissionId={paper.id} assessmentIds={props.assessmentIds} maxScore={props.maxScore} />;
    case 'failed':
      return (
        <Alert color="red" title="Marking failed">
          {paper.error || 'Something went wrong while marking this paper.'}
        </Alert>
      );
    case 'cancelled':
      return (
        <Alert color="orange" title="Marking was stopped">
          This run was cancelled before it finished. Start a new run to mark this paper.
        </Alert>
      );
    case 'graded':
    case 'applied':
      return <props.markedResults paper={paper} maxScore={props.maxScore} group={props.group} />;
  }
}
