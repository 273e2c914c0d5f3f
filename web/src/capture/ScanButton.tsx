/**
 * The Scan button with its scanner menu, for a stack or one pupil's paper.
 * It starts the one scan of the client, shows its progress, and while it is
 * shown and enabled it runs the scan folder watch into the same receiver.
 */
import { Box, Button, Group, Popover, ActionIcon, Tooltip } from '@mantine/core';
import { IconChevronDown, IconScan } from '@tabler/icons-react';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { keys } from '../domain/queryKeys';
import { capturePaths } from './capabilities';
import { DemoFeedOverlay } from './DemoFeedOverlay';
import { watchFolder } from './folderWatch';
import type { Receiver } from './pageItems';
import { type FeedContext, demoPapersLoaded, feederPlan } from './sampleContent';
import { runScan } from './scanFlow';
import { type Device, chooseDevice, deviceList, deviceListFreshMs } from './scanner';
import { ScannerMenu } from './ScannerMenu';
import { pupilTarget, scanButtonLabel, scanButtonTooltip, scannerListFinding, stackTarget } from './scanText';
import { useCaptureServices } from './services';

export interface ScanButtonProps {
  /** The assessment whose scan session is fed; null for one pupil's paper. */
  target: string | null;
  /** The pupil (or work group) whose paper is fed; null for a stack. */
  pupilName: string | null;
  assessmentName: string;
  demoSchool: boolean;
  compact: boolean;
  /** The view's own reasons to hold scanning back. */
  disabled?: boolean;
  receiver: Receiver;
  /** Runs when a scan has ended and its pages are received. */
  onScanEnd?: () => void;
}

export function ScanButton(props: ScanButtonProps) {
  const services = useCaptureServices();
  const { store } = services;
  const state = useStore(store);
  const paths = capturePaths({ platform: services.platform, demoSchool: props.demoSchool, compact: props.compact });
  const hostList = useQuery({
    queryKey: keys.scanners(),
    queryFn: () => services.listScanners(),
    enabled: paths.nativeScanners,
    staleTime: deviceListFreshMs,
    retry: false,
    // A failed read waits for "Refresh scanners"; a Scan button appearing elsewhere does not read it again.
    retryOnMount: false,
    refetchOnWindowFocus: false,
  });
  const context = { demoSchool: props.demoSchool, pupilPaper: props.pupilName !== null };
  const devices = deviceList(paths.nativeScanners ? hostList.data : undefined, context);
  // A failed or unfinished read must not replace the teacher's scanner with the feeder.
  const listKnown = !paths.nativeScanners || hostList.isSuccess;
  const chosen = chooseDevice(devices, state.deviceId, listKnown);
  useEffect(() => {
    if (listKnown && chosen !== null && chosen.id !== state.deviceId) store.getState().chooseDevice(chosen.id);
  }, [listKnown, chosen, state.deviceId, store]);

  const [menuOpen, setMenuOpen] = useState(false);
  // The menu's own Escape handling only hears keys pressed inside it; the
  // teacher who has just opened it still has the focus on its button.
  useEffect(() => {
    if (!menuOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setMenuOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [menuOpen]);
  const [waiting, setWaiting] = useState(false);

  // The latest receiver, without restarting the folder watch on every render: new files go to the open view.
  const latest = useRef(props);
  latest.current = props;
  const feed: FeedContext = {
    apiBase: services.apiBase,
    demoSchool: props.demoSchool,
    assessmentName: props.assessmentName,
    pupilName: props.pupilName,
  };

  const disabled = props.disabled === true || state.scanning;
  const finding = paths.nativeScanners && hostList.isPending && hostList.isFetching;
  const watchOn = state.watching && state.folder !== null && paths.scanFolder && !props.demoSchool && !disabled;
  useEffect(() => {
    if (!watchOn || state.folder === null) return;
    return watchFolder(
      {
        take: services.takeFromFolder,
        expand: services.expand,
        booklet: () => store.getState().settings.booklet === true,
        pixels: services.pixels,
        receiver: (items) => latest.current.receiver(items),
        notice: services.folderNotice,
      },
      state.folder,
    );
  }, [watchOn, state.folder, services, store]);

  // A scan feeds the view it was started from, even when another pupil is opened meanwhile.
  const scanWith = (device: Device) =>
    void runScan(services, {
      device,
      target: props.target,
      receiver: props.receiver,
      feed: () => feederPlan(feed),
      ...(props.onScanEnd ? { onEnd: props.onScanEnd } : {}),
    });

  /**
   * Scans with the chosen device; while the host's list is still being read,
   * with the one chosen once it is in. With none to scan with, the menu opens
   * and says why.
   */
  const start = () => {
    if (chosen !== null) return scanWith(chosen);
    if (!finding) return setMenuOpen(true);
    setWaiting(true);
    void hostList
      .refetch({ cancelRefetch: false })
      .then((read) => chooseDevice(deviceList(read.data, context), store.getState().deviceId, read.isSuccess))
      .then((device) => (device ? scanWith(device) : setMenuOpen(true)))
      .finally(() => setWaiting(false));
  };
  const tooltip =
    chosen !== null ? scanButtonTooltip(chosen.name) : finding ? scannerListFinding : scanButtonTooltip(null);

  return (
    <Group gap={4} wrap="nowrap">
      <Tooltip label={tooltip}>
        <Button leftSection={<IconScan size={16} />} disabled={disabled || waiting} onClick={start}>
          {scanButtonLabel(state.scanning, state.pages)}
        </Button>
      </Tooltip>
      {state.watching && state.folder !== null && paths.scanFolder && !props.demoSchool && !state.scanning && (
        <Tooltip label="Watching the scan folder">
          <Box
            w={8}
            h={8}
            bg="green.6"
            style={{ borderRadius: '50%' }}
            aria-label="Watching the scan folder"
            role="img"
          />
        </Tooltip>
      )}
      <Popover position="bottom-end" shadow="md" withinPortal opened={menuOpen} onChange={setMenuOpen}>
        <Popover.Target>
          <ActionIcon
            variant="default"
            size="lg"
            aria-label="Scanner settings"
            onClick={() => setMenuOpen((open) => !open)}
          >
            <IconChevronDown size={16} />
          </ActionIcon>
        </Popover.Target>
        <Popover.Dropdown>
          <ScannerMenu
            list={{
              devices,
              chosen,
              finding,
              failed: paths.nativeScanners && hostList.isError && !hostList.isFetching,
              refreshing: hostList.isFetching,
              refresh: () => void hostList.refetch(),
            }}
            paths={paths}
            demoSchool={props.demoSchool}
            demoPapers={props.demoSchool ? demoPapersLoaded(feed) : 0}
            folderTarget={props.pupilName === null ? stackTarget : pupilTarget(props.pupilName)}
          />
        </Popover.Dropdown>
      </Popover>
      <DemoFeedOverlay />
    </Group>
  );
}
