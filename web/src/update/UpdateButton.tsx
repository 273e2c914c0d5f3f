/** The header's "Restart to update" button, shown while a downloaded update waits. */
import { Button, Tooltip } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { IconLoader2, IconRefresh } from '@tabler/icons-react';
import { useSyncExternalStore } from 'react';
import type { Updater } from './updater';
import classes from './UpdateButton.module.css';

export function UpdateButton({ updater }: { updater: Updater }) {
  const { readyVersion, restarting } = useSyncExternalStore(updater.subscribe, updater.getState);
  if (!readyVersion) return null;
  const restart = async () => {
    const message = await updater.restartToUpdate();
    if (message) notifications.show({ color: 'red', message });
  };
  return (
    <Tooltip label={`Gradewise ${readyVersion} is ready`}>
      <Button
        size="xs"
        leftSection={restarting ? <IconLoader2 size={14} className={classes.spin} /> : <IconRefresh size={14} />}
        disabled={restarting}
        onClick={() => void restart()}
      >
        Restart to update
      </Button>
    </Tooltip>
  );
}
