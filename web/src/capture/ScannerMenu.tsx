/**
 * The scanner menu beside the Scan button: the device list, what the chosen
 * device will do (the feeder's note, or the scan switches with their summary
 * and hint), the scan folder section and the last scan's status line.
 */
import { ActionIcon, Divider, Group, Loader, Stack, Switch, Text, Tooltip, UnstyledButton } from '@mantine/core';
import { IconAlertTriangle, IconCheck, IconRefresh } from '@tabler/icons-react';
import { useStore } from 'zustand';
import type { CapturePaths } from './capabilities';
import { demoScannerNote, demoStackNote, sampleFeederNote } from './feeder';
import { ScanFolderSection } from './ScanFolderSection';
import { type Device, sampleFeederId } from './scanner';
import { noScannerHere, scannerListFailed, scannerListFinding, settingsHint, settingsSummary } from './scanText';
import { useCaptureServices } from './services';

export interface DeviceListState {
  devices: readonly Device[];
  /** Null while a stored scanner waits for the host's list, or when no device is offered here. */
  chosen: Device | null;
  /** The host's list is being read for the first time. */
  finding: boolean;
  failed: boolean;
  refreshing: boolean;
  refresh: () => void;
}

export interface ScannerMenuProps {
  list: DeviceListState;
  paths: CapturePaths;
  demoSchool: boolean;
  /** Demo papers loaded for this view (demo schools only). */
  demoPapers: number;
  /** "this stack" or "<pupil name>'s paper". */
  folderTarget: string;
}

function StatusLine() {
  const { store } = useCaptureServices();
  const { status, scanning, failed } = useStore(store);
  if (status === null) return null;
  return (
    <Group gap={6} wrap="nowrap" role="status" aria-label="Scan status">
      {scanning ? (
        <Loader size={12} />
      ) : failed ? (
        <IconAlertTriangle size={14} color="var(--mantine-color-error)" aria-label="Failed" />
      ) : (
        <IconCheck size={14} color="var(--mantine-color-green-6)" aria-hidden />
      )}
      <Text size="xs" c={failed && !scanning ? 'red' : undefined}>
        {status}
      </Text>
    </Group>
  );
}

function Switches() {
  const { store } = useCaptureServices();
  const settings = useStore(store, (s) => s.settings);
  const scanning = useStore(store, (s) => s.scanning);
  const booklet = settings.booklet === true;
  const fast = settings.fast === true;
  const set = store.getState().setSwitch;
  return (
    <Stack gap={6}>
      <Text size="xs" fw={500}>
        {settingsSummary({ booklet, fast })}
      </Text>
      <Text size="xs" c="dimmed">
        {settingsHint(booklet)}
      </Text>
      <Switch
        size="xs"
        label="Booklet (A3 folded into A4)"
        checked={booklet}
        disabled={scanning}
        onChange={(e) => set('booklet', e.currentTarget.checked)}
      />
      <Switch
        size="xs"
        label="Both sides"
        checked={booklet || settings.duplex}
        disabled={scanning || booklet}
        onChange={(e) => set('duplex', e.currentTarget.checked)}
      />
      <Switch
        size="xs"
        label="Fast scan (grayscale)"
        checked={fast}
        disabled={scanning}
        onChange={(e) => set('fast', e.currentTarget.checked)}
      />
    </Stack>
  );
}

export function ScannerMenu(props: ScannerMenuProps) {
  const { list, paths } = props;
  const { store } = useCaptureServices();
  const scanning = useStore(store, (s) => s.scanning);
  const feederChosen = list.chosen?.id === sampleFeederId;
  const nothingOffered = list.devices.length === 0 && !list.finding && !list.failed;

  return (
    <Stack gap="xs" w={320}>
      <Group justify="space-between">
        <Text fw={600} size="sm" role="heading" aria-level={3}>
          Scanner
        </Text>
        {paths.nativeScanners && (
          <Tooltip label="Refresh scanners">
            <ActionIcon
              variant="subtle"
              size="sm"
              aria-label="Refresh scanners"
              disabled={scanning}
              onClick={list.refresh}
            >
              {list.refreshing ? <Loader size={12} /> : <IconRefresh size={14} />}
            </ActionIcon>
          </Tooltip>
        )}
      </Group>
      <Stack gap={2} role="group" aria-label="Scanners">
        {list.devices.map((device) => (
          <UnstyledButton
            key={device.id}
            aria-pressed={device.id === list.chosen?.id}
            onClick={() => store.getState().chooseDevice(device.id)}
            px={6}
            py={4}
            style={{ borderRadius: 4 }}
          >
            <Group gap={6} wrap="nowrap">
              <span style={{ width: 14, display: 'inline-flex' }}>
                {device.id === list.chosen?.id && <IconCheck size={14} aria-hidden />}
              </span>
              <Text size="sm">{device.name}</Text>
            </Group>
          </UnstyledButton>
        ))}
        {paths.nativeScanners && list.finding && (
          <Group gap={6}>
            <Loader size={12} />
            <Text size="xs" c="dimmed">
              {` ${scannerListFinding}`}
            </Text>
          </Group>
        )}
        {paths.nativeScanners && list.failed && (
          <Text size="xs" c="dimmed">
            {scannerListFailed}
          </Text>
        )}
        {nothingOffered && (
          <Text size="xs" c="dimmed">
            {noScannerHere}
          </Text>
        )}
      </Stack>
      <Divider />
      {feederChosen ? (
        <Stack gap={2}>
          {props.demoSchool ? (
            <>
              <Text size="xs">{demoScannerNote}</Text>
              <Text size="xs" c="dimmed">
                {demoStackNote(props.demoPapers)}
              </Text>
            </>
          ) : (
            <Text size="xs">{sampleFeederNote}</Text>
          )}
        </Stack>
      ) : nothingOffered ? null : (
        <Switches />
      )}
      {paths.scanFolder && !props.demoSchool && (
        <>
          <Divider />
          <ScanFolderSection target={props.folderTarget} showProbe={paths.networkProbe} />
        </>
      )}
      <StatusLine />
    </Stack>
  );
}
