/** The top of a marked paper's results: the score ring, pass or not, the teacher's changes and the result split. */
import { Group, Paper, Progress, RingProgress, Stack, Text } from '@mantine/core';
import { resultLabel, scoreText } from '../domain/score';
import { type PaperRecord, adjustedCount, adjustedText, displayedScore, resultCounts } from '../domain/paper';
import { resultColor } from './resultStyle';

export function ResultsSummary({
  paper,
  maxScore,
  editable,
}: {
  paper: PaperRecord;
  maxScore: number | null;
  editable: boolean;
}) {
  const questions = paper.questions ?? [];
  const score = displayedScore(paper, maxScore);
  const adjusted = adjustedCount(questions);
  const counts = resultCounts(questions);
  const colour = score.pass ? 'teal' : 'red';
  const split = [
    { key: 'correct', n: counts.correct },
    { key: 'partial', n: counts.partial },
    { key: 'missed', n: counts.missed },
  ] as const;
  return (
    <Paper withBorder p="md" aria-label="Result summary">
      <Group gap="md" wrap="nowrap">
        <RingProgress
          size={92}
          thickness={9}
          roundCaps
          sections={[{ value: Math.min(100, Math.max(0, score.percent)), color: colour }]}
          label={
            <Text ta="center" fw={700} data-testid="paper-percent">
              {score.percent}%
            </Text>
          }
        />
        <Stack gap={2}>
          <Text size="sm" c="dimmed">
            Gradewise result
          </Text>
          <Text fw={700} size="xl" data-testid="paper-total">
            {scoreText(score.total)} / {scoreText(score.max)}
          </Text>
          <Text fw={600} c={colour}>
            {score.pass ? 'Pass' : 'Below 50%'}
          </Text>
        </Stack>
      </Group>
      {adjusted > 0 ? (
        <Text size="sm" mt="xs">
          {adjustedText(adjusted)}
        </Text>
      ) : editable ? (
        <Text size="sm" mt="xs" c="dimmed">
          Click a score to change it, or drag a mark on the paper.
        </Text>
      ) : null}
      {questions.length > 0 && (
        <>
          <Progress.Root size="md" mt="sm" aria-label="Correct, partial and missed questions">
            {split.map(({ key, n }) =>
              n > 0 ? (
                <Progress.Section key={key} value={(n / questions.length) * 100} color={resultColor[key]} />
              ) : null,
            )}
          </Progress.Root>
          <Group gap="md" mt={4}>
            {split.map(({ key, n }) => (
              <Text key={key} size="xs" c={resultColor[key]}>
                {resultLabel[key]} {n}
              </Text>
            ))}
          </Group>
        </>
      )}
    </Paper>
  );
}
