import { MantineProvider } from '@mantine/core';
import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { RouterProvider } from '@tanstack/react-router';
import { Suspense, lazy } from 'react';
import { platform } from '../native';
import { persistOptions, persister, queryClient, refreshRestored } from './queryCache';
import { router } from './router';
import { mantineTheme, useTheme } from './theme';

const options = persistOptions(persister);

// The toast area's code (transitions, notification cards) follows the first screen instead of
// delaying it; toasts raised before it arrives wait in the notifications store and show then.
const Notifications = lazy(() => import('@mantine/notifications').then((m) => ({ default: m.Notifications })));

export function App() {
  const scheme = useTheme();
  return (
    <MantineProvider theme={mantineTheme} forceColorScheme={scheme}>
      <PersistQueryClientProvider
        client={queryClient}
        persistOptions={options}
        onSuccess={() => refreshRestored(queryClient)}
      >
        <Suspense fallback={null}>
          <Notifications
            position={platform.mobile ? 'top-center' : 'bottom-right'}
            style={platform.mobile ? { top: 'calc(env(safe-area-inset-top) + 8px)' } : undefined}
          />
        </Suspense>
        <RouterProvider router={router} />
      </PersistQueryClientProvider>
    </MantineProvider>
  );
}
