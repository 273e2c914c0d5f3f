/** The scan folder in the scanner menu: choosing it, the watch switch and where new scans go. */
import { Button, Group, Stack, Switch, Text } from '@mantine/core';
import { useState } from 'react';
import { useStore } from 'zustand';
import { NetworkProbe } from './NetworkProbe';
import { folderPickFailed, folderWatchLine } from './scanText';
import { useCaptureServices } from './services';

export function ScanFolderSection(props: { target: string; showProbe: boolean }) {
  const services = useCaptureServices();
  const folder = useStore(services.store, (s) => s.folder);
  const watching = useStore(services.store, (s) => s.watching);
  const [failed, setFailed] = useState(false);

  const pick = async () => {
    setFailed(false);
    try {
      const chosen = await services.pickFolder();
      if (chosen !== null) services.store.getState().setFolder(chosen);
    } catch {
      setFailed(true);
    }
  };

  return (
    <Stack gap={6} role="group" aria-label="Scan folder">
      <Text size="sm" fw={600}>
        Scan folder
      </Text>
      {folder === null ? (
        <Button size="xs" variant="default" onClick={() => void pick()}>
          Use the folder your copier scans to…
        </Button>
      ) : (
        <>
          <Switch
            size="xs"
            label="Take new scans from the folder"
            checked={watching}
            onChange={(e) => services.store.getState().setWatching(e.currentTarget.checked)}
          />
          <Group gap={4} wrap="nowrap" style={{ minWidth: 0 }}>
            <Button
              size="compact-xs"
              variant="subtle"
              title={folder}
              onClick={() => void pick()}
              style={{ minWidth: 0 }}
            >
              <Text size="xs" truncate>
                {folder}
              </Text>
            </Button>
            <Text size="xs" c="dimmed">
              {' · '}
            </Text>
            <Button size="compact-xs" variant="subtle" onClick={() => void pick()}>
              change
            </Button>
          </Group>
          <Text size="xs" c="dimmed">
            {folderWatchLine(watching, props.target)}
          </Text>
        </>
      )}
      {failed && (
        <Text size="xs" c="red" role="alert">
          {folderPickFailed}
        </Text>
      )}
      {props.showProbe && <NetworkProbe />}
    </Stack>
  );
}
