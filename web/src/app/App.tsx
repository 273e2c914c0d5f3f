import { MantineProvider, createTheme } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { Notifications } from '@mantine/notifications';
import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { RouterProvider } from '@tanstack/react-router';
import { platform } from '../native';
import { persistOptions, persister, queryClient, refreshRestored } from './queryCache';
import { router } from './router';
import { useTheme } from './theme';

const theme = createTheme({ primaryColor: 'indigo', defaultRadius: 'md' });
const options = persistOptions(persister);

export function App() {
  const scheme = useTheme();
  return (
    <MantineProvider theme={theme} forceColorScheme={scheme}>
      <PersistQueryClientProvider client={queryClient} persistOptions={options} onSuccess={() => refreshRestored(queryClient)}>
        <ModalsProvider>
          <Notifications
            position={platform.mobile ? 'top-center' : 'bottom-right'}
            style={platform.mobile ? { top: 'calc(env(safe-area-inset-top) + 8px)' } : undefined}
          />
          <RouterProvider router={router} />
        </ModalsProvider>
      </PersistQueryClientProvider>
    </MantineProvider>
  );
}
