/** The AI's summary of the whole paper: its feedback, strengths and areas for improvement. */
import { List, Paper, Text } from '@mantine/core';
import { IconMessage } from '@tabler/icons-react';
import { LazyFormattedText } from '../ui/LazyFormattedText';
import type { OverallRecord } from '../domain/paper';

const items = (list: readonly string[] | null | undefined) =>
  (list ?? []).filter((s) => typeof s === 'string' && s.trim() !== '');

export function OverallFeedback({ overall }: { overall: OverallRecord | null | undefined }) {
  const text = overall?.overallFeedback?.trim() ? overall.overallFeedback : null;
  const strengths = items(overall?.strengths);
  const improve = items(overall?.areasForImprovement);
  if (!text && strengths.length === 0 && improve.length === 0) return null;
  return (
    <Paper withBorder p="md" aria-label="Overall feedback">
      <Text fw={600} mb={4}>
        <IconMessage size={16} style={{ verticalAlign: 'middle' }} />
        {' Overall feedback'}
      </Text>
      {text && (
        <Text size="sm" component="div">
          <LazyFormattedText text={text} />
        </Text>
      )}
      {(
        [
          ['Strengths', strengths],
          ['Areas for improvement', improve],
        ] as const
      ).map(([title, list]) =>
        list.length > 0 ? (
          <div key={title}>
            <Text size="sm" fw={600} mt="sm">
              {title}
            </Text>
            <List size="sm">
              {list.map((s, i) => (
                <List.Item key={i}>
                  <LazyFormattedText text={s} />
                </List.Item>
              ))}
            </List>
          </div>
        ) : null,
      )}
    </Paper>
  );
}
