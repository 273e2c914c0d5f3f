/** A marked paper's questions in order, read-only, with a heading wherever the section changes. */
import { Badge, Group, Paper, Stack, Text, Title } from '@mantine/core';
import { sectionBreaks } from '../domain/live';
import { questionResult, scoreText } from '../domain/score';
import { LazyFormattedText } from '../ui/LazyFormattedText';
import type { QuestionRecord } from '../domain/paper';
import { ResultTile } from './resultStyle';

function QuestionCard({ question: q }: { question: QuestionRecord }) {
  const earned = q.pointsEarned ?? 0;
  const adjusted = typeof q.aiPointsEarned === 'number';
  const unanswered = earned === 0 && !q.studentAnswer?.trim();
  return (
    <Paper withBorder p="sm" data-testid="result-question">
      <Group gap="xs" wrap="nowrap" align="start">
        <ResultTile result={questionResult(earned, q.pointsPossible ?? 0)} />
        <Text fw={700}>{q.label}</Text>
        <Text size="sm" component="div" style={{ flex: 1, minWidth: 0 }}>
          {q.questionText ? <LazyFormattedText text={q.questionText} /> : null}
        </Text>
        <Stack gap={0} align="end">
          <Text fw={600} size="sm" style={{ whiteSpace: 'nowrap' }}>
            {scoreText(q.pointsEarned)} / {scoreText(q.pointsPossible)}
          </Text>
          {adjusted && (
            <Text size="xs" c="dimmed" style={{ whiteSpace: 'nowrap' }}>
              Gradewise: {scoreText(q.aiPointsEarned)}
            </Text>
          )}
        </Stack>
      </Group>
      {unanswered && (
        <Badge color="gray" variant="light" mt="xs">
          Unanswered
        </Badge>
      )}
      {q.studentAnswer?.trim() ? (
        <Stack gap={0} mt="xs">
          <Text size="xs" fw={600} c="dimmed">
            {' Student answer'}
          </Text>
          <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>
            {q.studentAnswer}
          </Text>
        </Stack>
      ) : null}
      {q.expectedAnswer?.trim() ? (
        <Stack gap={0} mt="xs">
          <Text size="xs" fw={600} c="dimmed">
            {' Expected'}
          </Text>
          <Text size="sm" component="div">
            <LazyFormattedText text={q.expectedAnswer} />
          </Text>
        </Stack>
      ) : null}
      {q.feedback?.trim() ? (
        <Text size="sm" component="div" mt="xs" c="dimmed">
          <LazyFormattedText text={q.feedback} />
        </Text>
      ) : null}
    </Paper>
  );
}

export function QuestionList({ questions }: { questions: readonly QuestionRecord[] }) {
  if (questions.length === 0) return <Text c="dimmed">No question breakdown on this submission.</Text>;
  const headings = sectionBreaks(questions);
  return (
    <Stack gap="xs" aria-label="Questions">
      {questions.map((q, i) => (
        <div key={`${i}:${q.label}`}>
          {headings[i] && (
            <Title order={5} mt="xs" mb={4}>
              {headings[i]}
            </Title>
          )}
          <QuestionCard question={q} />
        </div>
      ))}
    </Stack>
  );
}
