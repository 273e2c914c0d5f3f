/** A paper's status as a badge. */
import { Badge, Tooltip } from '@mantine/core';
import type { SubmissionStatus } from '../api/types';
import type { StatusPill } from '../domain/status';

const badge: Record<SubmissionStatus, { label: string; color: string }> = {
  draft: { label: 'Draft', color: 'gray' },
  waiting: { label: 'At capacity', color: 'yellow' },
  grading: { label: 'Marking…', color: 'blue' },
  graded: { label: 'Marked', color: 'teal' },
  applied: { label: 'Applied', color: 'green' },
  failed: { label: 'Failed', color: 'red' },
  cancelled: { label: 'Stopped', color: 'orange' },
};

export function StatusBadge({ status, error }: { status: SubmissionStatus; error?: string | null | undefined }) {
  const { label, color } = badge[status];
  const tip =
    status === 'waiting'
      ? 'The AI service is at capacity right now. This paper is queued and will be marked automatically.'
      : status === 'failed'
        ? (error ?? '')
        : '';
  return (
    <Tooltip label={tip} disabled={!tip}>
      <Badge color={color} variant="light">
        {label}
      </Badge>
    </Tooltip>
  );
}

/** The pill beside a pupil's name, in the list and over their paper. */
export function StatusPillBadge({ pill }: { pill: StatusPill }) {
  if (pill.kind === 'badge') return <StatusBadge status={pill.status} error={pill.error} />;
  if (pill.kind === 'notMarked') {
    return (
      <Badge variant="outline" color="gray">
        Not marked
      </Badge>
    );
  }
  return (
    <Badge variant="filled" color="teal" data-testid="score-pill">
      {pill.text}
    </Badge>
  );
}
