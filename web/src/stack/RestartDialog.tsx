/**
 * "Start this stack again?": the papers nobody owns are kept online first,
 * and only when all of them are does the stack go. While they are being
 * kept the dialog cannot be closed, so the teacher sees how it ended.
 */
import { Alert, Button, Group, Loader, Modal, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { keepingPapers, restartTitle } from './texts';

export interface RestartDialogProps {
  /** What a restart does with this stack, as it stands. */
  text: string;
  /** Keeps the papers nobody owns, then clears the stack; answers null when cleared, else why not. */
  startAgain(): Promise<string | null>;
  onClose(): void;
}

export function RestartDialog({ text, startAgain, onClose }: RestartDialogProps) {
  // The text as it was when the teacher confirmed: kept groups leave the stack while the dialog waits.
  const [confirmed, setConfirmed] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const running = confirmed !== null;

  const confirm = async () => {
    setConfirmed(text);
    setFailure(null);
    let outcome: string | null;
    try {
      outcome = await startAgain();
    } catch {
      outcome = "The stack wasn't cleared.";
    }
    setConfirmed(null);
    if (outcome === null) onClose();
    else setFailure(outcome);
  };

  return (
    <Modal
      opened
      title={restartTitle}
      onClose={() => !running && onClose()}
      closeOnClickOutside={!running}
      closeOnEscape={!running}
      withCloseButton={!running}
      centered
    >
      <Stack gap="md">
        <Text size="sm">{confirmed ?? text}</Text>
        {failure && (
          <Alert color="red" role="alert">
            {failure}
          </Alert>
        )}
        <Group justify="flex-end" gap="xs">
          <Button variant="default" onClick={onClose} disabled={running}>
            Cancel
          </Button>
          <Button
            color="red"
            onClick={() => void confirm()}
            disabled={running}
            leftSection={running ? <Loader size={14} /> : undefined}
          >
            {running ? keepingPapers : 'Clear the stack'}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
