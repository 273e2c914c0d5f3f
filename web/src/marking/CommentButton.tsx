/** "Comment": applies the paper to the gradebook with a note shown beside its score. */
import { Button, Group, Modal, Textarea, Tooltip } from '@mantine/core';
import { IconMessagePlus } from '@tabler/icons-react';
import { useState } from 'react';

export function CommentButton(props: { disabled: boolean; onApply: (comment: string) => void }) {
  const [opened, setOpened] = useState(false);
  const [text, setText] = useState('');
  const close = () => {
    setOpened(false);
    setText('');
  };
  return (
    <>
      <Tooltip label="Add a comment to the gradebook">
        <Button
          variant="default"
          leftSection={<IconMessagePlus size={16} />}
          disabled={props.disabled}
          onClick={() => setOpened(true)}
        >
          Comment
        </Button>
      </Tooltip>
      <Modal opened={opened} onClose={close} title="Comment for the gradebook">
        <form
          onSubmit={(e) => {
            e.preventDefault();
            props.onApply(text);
            close();
          }}
        >
          <Textarea
            aria-label="Comment"
            placeholder="Optional note shown with the score"
            autosize
            minRows={3}
            value={text}
            onChange={(e) => setText(e.currentTarget.value)}
            data-autofocus
          />
          <Group justify="flex-end" mt="md">
            <Button type="submit">Apply with comment</Button>
          </Group>
        </form>
      </Modal>
    </>
  );
}
