/**
 * The small panel that changes one question's points: Less and More in the
 * question's steps, the None/Half/Full presets and the way back to the AI's
 * mark. Every change shows at once; the paper is saved once the changes
 * pause, and at once when the panel closes.
 */
import { ActionIcon, Button, Group, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { IconMinus, IconPlus, IconRobot } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import type { PaperRecord, QuestionRecord } from '../domain/paper';
import { type PaperRef, type QuestionRef, type ReviewOps, useReviewOps } from '../ops/reviewOps';
import { scoreText } from '../domain/score';
import { delayedSave, keepPoints, pointsStep, presets } from './pointsEditor';

/** One notice per paper and question: a run of changes to one question shows one notice. */
const noticeId = (paper: PaperRef, index: number) => `points-${paper.id}-${index}`;

/** "Question 2b: 3/4", with an Undo that sends the points it had before. */
export function showPointsNotice(
  ops: ReviewOps,
  paper: PaperRef,
  question: QuestionRef,
  possible: number,
  value: number,
  previous: number,
) {
  const id = noticeId(paper, question.index);
  const undo = async () => {
    notifications.hide(id);
    const outcome = await ops.setPoints(paper, question, previous);
    if (outcome.kind === 'saved') showPointsNotice(ops, paper, question, possible, outcome.value, outcome.previous);
  };
  notifications.hide(id);
  notifications.show({
    id,
    color: 'green',
    message: (
      <Group justify="space-between" wrap="nowrap" gap="sm">
        <Text size="sm">{`Question ${question.label}: ${scoreText(value)}/${scoreText(possible)}`}</Text>
        <Button size="compact-sm" variant="subtle" onClick={() => void undo()}>
          Undo
        </Button>
      </Group>
    ),
  });
}

export interface PointsEditorProps {
  paper: Pick<PaperRecord, 'id' | 'assessmentId'>;
  index: number;
  question: Pick<QuestionRecord, 'label' | 'section' | 'pointsEarned' | 'pointsPossible' | 'aiPointsEarned'>;
}

export function PointsEditor({ paper, index, question }: PointsEditorProps) {
  const ops = useReviewOps();
  const possible = question.pointsPossible ?? 0;
  const saved = question.pointsEarned ?? 0;
  // The value the teacher chose and the server has not yet confirmed.
  const [draft, setDraft] = useState<number | null>(null);
  const value = draft ?? saved;
  const target = useRef({
    ops,
    paper: { id: paper.id, assessmentId: paper.assessmentId },
    question: { index, label: question.label },
    possible,
  });
  target.current = {
    ops,
    paper: { id: paper.id, assessmentId: paper.assessmentId },
    question: { index, label: question.label },
    possible,
  };

  const saver = useRef<ReturnType<typeof delayedSave> | null>(null);
  saver.current ??= delayedSave((next) => {
    const t = target.current;
    void t.ops.setPoints(t.paper, t.question, next).then((outcome) => {
      if (outcome.kind === 'saved')
        showPointsNotice(t.ops, t.paper, t.question, t.possible, outcome.value, outcome.previous);
      // The paper now shows what the server holds (or, after a refusal, what it held before).
      setDraft((d) => (d === next && !saver.current?.pending ? null : d));
    });
  });
  useEffect(() => () => saver.current?.flush(), []);

  const change = (next: number) => {
    const kept = keepPoints(next, possible);
    setDraft(kept);
    saver.current!.change(kept);
  };
  const step = pointsStep(possible);
  const ai = typeof question.aiPointsEarned === 'number' ? question.aiPointsEarned : null;

  return (
    <Stack gap="xs" aria-label={`Points for question ${question.label}`}>
      <Text fw={600} size="sm">
        {`Question ${question.label}`}
        {question.section ? (
          <Text span c="dimmed" size="sm">
            {` · ${question.section}`}
          </Text>
        ) : null}
      </Text>
      <Group gap="xs" justify="center" wrap="nowrap">
        <ActionIcon
          variant="default"
          size="lg"
          aria-label="Less"
          disabled={value <= 0}
          onClick={() => change(value - step)}
        >
          <IconMinus size={16} />
        </ActionIcon>
        <Text fw={700} size="xl" data-testid="points-value" aria-live="polite">
          {scoreText(value)}
        </Text>
        <Text c="dimmed">{` / ${scoreText(possible)}`}</Text>
        <ActionIcon
          variant="default"
          size="lg"
          aria-label="More"
          disabled={value >= possible}
          onClick={() => change(value + step)}
        >
          <IconPlus size={16} />
        </ActionIcon>
      </Group>
      <Group gap={4} justify="center" wrap="nowrap">
        {presets(possible).map((p) => (
          <Button
            key={p.label}
            size="compact-sm"
            variant={p.value === value ? 'filled' : 'default'}
            aria-pressed={p.value === value}
            onClick={() => change(p.value)}
          >
            {p.label}
          </Button>
        ))}
      </Group>
      {ai !== null && (
        <Button size="compact-sm" variant="subtle" leftSection={<IconRobot size={14} />} onClick={() => change(ai)}>
          {` Gradewise gave ${scoreText(ai)} — use that`}
        </Button>
      )}
    </Stack>
  );
}
