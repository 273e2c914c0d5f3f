/** A question's feedback with its edit button, and the small form that changes it. */
import { ActionIcon, Button, Group, Text, Textarea, Tooltip } from '@mantine/core';
import { IconPencil } from '@tabler/icons-react';
import { useState } from 'react';
import type { PaperRecord } from '../domain/paper';
import { useReviewOps } from '../ops/reviewOps';
import { LazyFormattedText } from '../ui/LazyFormattedText';

export function FeedbackEditor(props: {
  paper: Pick<PaperRecord, 'id' | 'assessmentId'>;
  index: number;
  label: string;
  feedback: string;
}) {
  const ops = useReviewOps();
  const [text, setText] = useState<string | null>(null);
  const current = props.feedback.trim();

  if (text === null) {
    return (
      <Group gap={4} mt="xs" wrap="nowrap" align="start">
        <Text size="sm" component="div" c="dimmed" style={{ flex: 1, minWidth: 0 }} fs={current ? undefined : 'italic'}>
          {current ? <LazyFormattedText text={props.feedback} /> : 'No feedback'}
        </Text>
        <Tooltip label="Edit feedback">
          <ActionIcon variant="subtle" size="sm" aria-label="Edit feedback" onClick={() => setText(props.feedback)}>
            <IconPencil size={14} />
          </ActionIcon>
        </Tooltip>
      </Group>
    );
  }
  const save = () => {
    // The paper shows the new feedback at once; a refusal puts the old one back.
    void ops.setFeedback(props.paper, { index: props.index, label: props.label }, text.trim());
    setText(null);
  };
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <Textarea
        mt="xs"
        rows={4}
        label={`Feedback for question ${props.label}`}
        value={text}
        onChange={(e) => setText(e.currentTarget.value)}
        autoFocus
      />
      <Group gap="xs" mt="xs" justify="flex-end">
        <Button variant="default" size="xs" onClick={() => setText(null)}>
          Cancel
        </Button>
        <Button type="submit" size="xs" disabled={text.trim() === current}>
          Save feedback
        </Button>
      </Group>
    </form>
  );
}
