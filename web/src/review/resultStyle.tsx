/** How a question's result looks wherever it is shown: its colour and its tile. */
import { ThemeIcon } from '@mantine/core';
import { IconCheck, IconProgressCheck, IconX } from '@tabler/icons-react';
import { type QuestionResult, resultLabel } from '../domain/score';

export const resultColor: Record<QuestionResult, string> = { correct: 'teal', partial: 'yellow', missed: 'red' };

const icons = { correct: IconCheck, partial: IconProgressCheck, missed: IconX };

export function ResultTile({ result }: { result: QuestionResult }) {
  const Icon = icons[result];
  return (
    <ThemeIcon color={resultColor[result]} variant="light" radius="sm" aria-label={resultLabel[result]} role="img">
      <Icon size={16} />
    </ThemeIcon>
  );
}
