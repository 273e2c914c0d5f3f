/** Asks before a re-mark replaces the teacher's own changes to a paper, naming each kind that would be lost. */
import { Button, Group, List, Modal, Text } from '@mantine/core';

export function RemarkConfirm(props: {
  name: string;
  losses: readonly string[];
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <Modal opened onClose={props.onCancel} title="Re-mark this paper?">
      <Text size="sm">{`Gradewise will mark ${props.name}'s paper again. Its new marks replace the current ones, in the gradebook too, and these changes of yours will be lost:`}</Text>
      <List size="sm" mt="xs" aria-label="Changes that will be lost">
        {props.losses.map((line) => (
          <List.Item key={line}>{line}</List.Item>
        ))}
      </List>
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={props.onCancel} data-autofocus>
          Keep my changes
        </Button>
        <Button color="red" onClick={props.onConfirm}>
          Re-mark anyway
        </Button>
      </Group>
    </Modal>
  );
}
