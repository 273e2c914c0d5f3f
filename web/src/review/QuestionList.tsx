/**
 * A marked paper's questions in order, with a heading wherever the section
 * changes and the total of each numbered group of questions. Where the
 * review is offered, points open the points editor and feedback can be
 * edited.
 */
import { Badge, Group, Paper, Stack, Text, Title } from '@mantine/core';
import { sectionBreaks } from '../domain/live';
import { questionResult, scoreText } from '../domain/score';
import { LazyFormattedText } from '../ui/LazyFormattedText';
import type { PaperRecord, QuestionRecord } from '../domain/paper';
import { FeedbackEditor } from './FeedbackEditor';
import { questionGroups } from './overlay/groups';
import { PointsButton } from './PointsButton';
import { ResultTile, resultColor } from './resultStyle';

interface CardProps {
  paper: PaperRecord;
  index: number;
  question: QuestionRecord;
  editable: boolean;
}

function QuestionCard({ paper, index, question: q, editable }: CardProps) {
  const earned = q.pointsEarned ?? 0;
  const adjusted = typeof q.aiPointsEarned === 'number';
  const unanswered = earned === 0 && !q.studentAnswer?.trim();
  const points = `${scoreText(q.pointsEarned)} / ${scoreText(q.pointsPossible)}`;
  return (
    <Paper withBorder p="sm" data-testid="result-question">
      <Group gap="xs" wrap="nowrap" align="start">
        <ResultTile result={questionResult(earned, q.pointsPossible ?? 0)} />
        <Text fw={700} data-testid="question-label">
          {q.label}
        </Text>
        <Text size="sm" component="div" style={{ flex: 1, minWidth: 0 }}>
          {q.questionText ? <LazyFormattedText text={q.questionText} /> : null}
        </Text>
        <Stack gap={0} align="end">
          {editable ? (
            <PointsButton paper={paper} index={index} question={q} text={points} />
          ) : (
            <Text fw={600} size="sm" style={{ whiteSpace: 'nowrap' }}>
              {points}
            </Text>
          )}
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
      {editable ? (
        <FeedbackEditor paper={paper} index={index} label={q.label} feedback={q.feedback ?? ''} />
      ) : q.feedback?.trim() ? (
        <Text size="sm" component="div" mt="xs" c="dimmed">
          <LazyFormattedText text={q.feedback} />
        </Text>
      ) : null}
    </Paper>
  );
}

export function QuestionList({ paper, editable }: { paper: PaperRecord; editable: boolean }) {
  const questions = paper.questions ?? [];
  if (questions.length === 0) return <Text c="dimmed">No question breakdown on this submission.</Text>;
  const headings = sectionBreaks(questions);
  // A group's total stands above its first question.
  const groupAt = new Map(questionGroups(questions).map((g) => [g.members[0]!, g]));
  return (
    <Stack gap="xs" aria-label="Questions">
      {questions.map((q, i) => {
        const group = groupAt.get(i);
        return (
          <div key={`${i}:${q.label}`}>
            {headings[i] && (
              <Title order={5} mt="xs" mb={4}>
                {headings[i]}
              </Title>
            )}
            {group && (
              <Text size="sm" fw={600} mb={4} data-testid="question-group">
                {`Question ${group.label} · `}
                <Text span inherit c={resultColor[questionResult(group.earned, group.possible)]}>
                  {`${scoreText(group.earned)}/${scoreText(group.possible)}`}
                </Text>
              </Text>
            )}
            <QuestionCard paper={paper} index={i} question={q} editable={editable} />
          </div>
        );
      })}
    </Stack>
  );
}
