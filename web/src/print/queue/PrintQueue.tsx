/** The "Print queue" section of the print panel: one row per job, with its buttons. */
import { ActionIcon, Badge, Button, Group, Modal, Paper, Stack, Text, Tooltip } from '@mantine/core';
import { IconRefresh, IconX } from '@tabler/icons-react';
import { useState, useSyncExternalStore } from 'react';
import type { PrintQueue } from './queue';
import { type Confirmation, type QueueRow, canClear, clearConfirmation, queueRows, restartConfirmation } from './rows';

interface Asking extends Confirmation {
  onConfirm: () => void;
}

function ConfirmDialog({ asking, onClose }: { asking: Asking | null; onClose: () => void }) {
  return (
    <Modal opened={asking !== null} onClose={onClose} withCloseButton={false} centered>
      <Stack>
        <Text size="sm">{asking?.message}</Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            {asking?.keep}
          </Button>
          <Button
            color="red"
            onClick={() => {
              asking?.onConfirm();
              onClose();
            }}
          >
            {asking?.confirm}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function RowButtons({ row, queue, ask }: { row: QueueRow; queue: PrintQueue; ask: (asking: Asking) => void }) {
  const { entry, title } = row;
  return (
    <Group gap={4} wrap="nowrap">
      {row.printBacks !== null && entry && (
        <Tooltip label="The printer is offline" disabled={row.printBacks !== 'offline'}>
          <Button size="compact-xs" disabled={row.printBacks === 'offline'} onClick={() => queue.printBacks(entry.id)}>
            Print backs
          </Button>
        </Tooltip>
      )}
      {row.resendable && entry && (
        <Tooltip label="Send it again">
          <ActionIcon variant="subtle" aria-label={`Retry ${title}`} onClick={() => queue.resend(entry.id)}>
            <IconRefresh size={16} />
          </ActionIcon>
        </Tooltip>
      )}
      {row.restartable && (
        <Tooltip label="Print it again from its first page">
          <ActionIcon
            variant="subtle"
            aria-label={`Retry ${title}`}
            onClick={() => ask({ ...restartConfirmation(row.label), onConfirm: () => void queue.restart(row) })}
          >
            <IconRefresh size={16} />
          </ActionIcon>
        </Tooltip>
      )}
      {row.close === 'cancel' && (
        <Tooltip label="Cancel this job">
          <ActionIcon
            variant="subtle"
            color="gray"
            aria-label={`Cancel ${title}`}
            onClick={() => void queue.cancel([row])}
          >
            <IconX size={16} />
          </ActionIcon>
        </Tooltip>
      )}
      {row.close === 'remove' && (
        <ActionIcon variant="subtle" color="gray" aria-label={`Remove ${title}`} onClick={() => void queue.remove(row)}>
          <IconX size={16} />
        </ActionIcon>
      )}
    </Group>
  );
}

export function PrintQueueSection({ queue }: { queue: PrintQueue }) {
  const state = useSyncExternalStore(
    (listener) => queue.subscribe(listener),
    () => queue.view(),
  );
  const [asking, setAsking] = useState<Asking | null>(null);
  const rows = queueRows(state);
  if (rows.length === 0) return null;

  const clear = () => {
    const confirmation = clearConfirmation(rows);
    if (confirmation) setAsking({ ...confirmation, onConfirm: () => void queue.clear() });
    else void queue.clear();
  };

  return (
    <Paper component="section" withBorder p="sm" aria-labelledby="print-queue-heading">
      <Group justify="space-between" mb={4}>
        <Group gap={6}>
          <Text id="print-queue-heading" fw={600} size="sm">
            Print queue
          </Text>
          <Badge size="sm" variant="light" aria-label={`${rows.length} in the print queue`}>
            {rows.length}
          </Badge>
        </Group>
        {canClear(rows) && (
          <Button size="compact-xs" variant="subtle" onClick={clear}>
            Clear
          </Button>
        )}
      </Group>
      {state.error && (
        <Text size="xs" c="red" role="alert" mb={4}>
          {state.error}
        </Text>
      )}
      <Stack gap={4} component="ul" style={{ listStyle: 'none', margin: 0, padding: 0 }} aria-label="Print queue">
        {rows.map((row) => (
          <Group key={row.key} component="li" justify="space-between" wrap="nowrap" gap={6} aria-label={row.title}>
            <div style={{ minWidth: 0 }}>
              <Text size="sm" truncate>
                {row.title}
              </Text>
              <Text size="xs" c={row.trouble || row.entry?.status === 'failed' ? 'red' : 'dimmed'}>
                {row.line}
              </Text>
            </div>
            <RowButtons row={row} queue={queue} ask={setAsking} />
          </Group>
        ))}
      </Stack>
      <ConfirmDialog asking={asking} onClose={() => setAsking(null)} />
    </Paper>
  );
}
