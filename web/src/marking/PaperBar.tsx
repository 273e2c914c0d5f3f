/** The bar over a pupil's paper: who it is, where the paper stands, its marking action and the way on. */
import { Avatar, Button, Group, Text, Title, Tooltip } from '@mantine/core';
import { IconArrowLeft, IconArrowRight, IconPlayerStop, IconRefresh, IconUsersGroup } from '@tabler/icons-react';
import { initials } from '../lib/format';
import type { StatusPill } from '../domain/status';
import { type MarkingAction, actionLabel } from './paperActions';
import { StatusPillBadge } from '../ui/StatusBadge';

export function MarkingActionButton(props: { action: MarkingAction; disabled: boolean; onClick: () => void }) {
  const { action } = props;
  if (action === 'start') {
    return (
      <Button disabled={props.disabled} onClick={props.onClick}>
        {actionLabel.start}
      </Button>
    );
  }
  if (action === 'stop') {
    return (
      <Button
        color="red"
        variant="light"
        leftSection={<IconPlayerStop size={16} />}
        disabled={props.disabled}
        onClick={props.onClick}
      >
        {actionLabel.stop}
      </Button>
    );
  }
  return (
    <Tooltip label="Mark this paper again — its current marks are replaced">
      <Button variant="light" leftSection={<IconRefresh size={16} />} disabled={props.disabled} onClick={props.onClick}>
        {actionLabel.remark}
      </Button>
    </Tooltip>
  );
}

export function PaperBar(props: {
  name: string;
  group: boolean;
  pill: StatusPill;
  /** Members' first names and the assessment's name. */
  line: string;
  /** The gradebook comment of a marked paper. */
  comment: React.ReactNode;
  action: React.ReactNode;
  onNext: (() => void) | null;
  onAuto: (() => void) | null;
  marked: boolean;
}) {
  return (
    <Group justify="space-between" wrap="wrap" gap="sm">
      <Group gap="sm" wrap="nowrap" style={{ minWidth: 0 }}>
        {props.onAuto && (
          <Tooltip label="Back to Auto">
            <Button variant="subtle" px="xs" leftSection={<IconArrowLeft size={16} />} onClick={props.onAuto}>
              {' Auto'}
            </Button>
          </Tooltip>
        )}
        <Avatar color="indigo" radius="xl" aria-hidden>
          {props.group ? <IconUsersGroup size={20} /> : initials(props.name)}
        </Avatar>
        <div style={{ minWidth: 0 }}>
          <Group gap="xs" wrap="nowrap">
            <Title order={3} lineClamp={1}>
              {props.name}
            </Title>
            <StatusPillBadge pill={props.pill} />
          </Group>
          <Text size="sm" c="dimmed" truncate>
            {props.line}
          </Text>
        </div>
      </Group>
      <Group gap="xs">
        {props.comment}
        {props.action}
        {props.onNext && (
          <Tooltip label="Open the next student to mark">
            <Button
              variant={props.marked ? 'filled' : 'default'}
              rightSection={<IconArrowRight size={16} />}
              onClick={props.onNext}
            >
              {'Next '}
            </Button>
          </Tooltip>
        )}
      </Group>
    </Group>
  );
}
