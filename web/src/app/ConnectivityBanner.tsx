import { Paper, Text } from '@mantine/core';
import { useConnectivity } from '../lib/online';

/** The offline notice and the short "back online" notice after it, at the bottom centre. */
export function ConnectivityBanner() {
  const state = useConnectivity();
  const text =
    state === 'offline'
      ? "You're offline. Pages you add wait here and save when you're back."
      : state === 'back-online'
        ? 'Back online — saving what was waiting.'
        : null;
  return (
    <div
      role="status"
      style={{
        position: 'fixed',
        bottom: 16,
        left: '50%',
        transform: 'translateX(-50%)',
        zIndex: 300,
        pointerEvents: 'none',
      }}
    >
      {text && (
        <Paper shadow="md" px="md" py={6} radius="xl" bg={state === 'offline' ? 'dark.6' : 'green.7'}>
          <Text size="sm" c="white">
            {text}
          </Text>
        </Paper>
      )}
    </div>
  );
}
