import { MantineProvider } from '@mantine/core';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PlatformFlags } from '../native/platform';
import type { ScanEvent } from '../native/scanner';
import type { PageItem } from './pageItems';
import { ScanButton, type ScanButtonProps } from './ScanButton';
import { type Device, createScannerStore } from './scanner';
import { type CaptureServices, CaptureServicesProvider } from './services';

const browser: PlatformFlags = { inShell: false, windows: false, desktopMac: false, mobile: false };
const linuxShell: PlatformFlags = { inShell: true, windows: true, desktopMac: false, mobile: false };

function services(change: Partial<CaptureServices> = {}, stored?: object): CaptureServices {
  const record = stored ? JSON.stringify({ state: stored, version: 0 }) : null;
  return {
    store: createScannerStore({ get: () => record, set: () => {}, remove: () => {} }),
    scan: vi.fn(async () => 0),
    pixels: { measure: async () => null, cut: async (f) => f },
    clock: { now: () => 42, sleep: () => Promise.resolve() },
    notices: { error: vi.fn(), info: vi.fn() },
    listScanners: vi.fn(async () => [{ id: 'sane:test', name: 'Test scanner' }]),
    probe: vi.fn(async () => []),
    pickFolder: vi.fn(async () => null),
    takeFromFolder: vi.fn(async () => []),
    expand: async (files) => files.map((file) => ({ file })),
    folderNotice: vi.fn(),
    platform: browser,
    hostPlatform: null,
    apiBase: 'http://127.0.0.1:1',
    ...change,
  };
}

function show(svc: CaptureServices, props: Partial<ScanButtonProps> = {}, client = new QueryClient()) {
  const receiver = vi.fn((_items: PageItem[]) => {});
  render(
    <MantineProvider env="test">
      <QueryClientProvider client={client}>
        <CaptureServicesProvider value={svc}>
          <ScanButton
            target={null}
            pupilName="Aline Uwase"
            assessmentName="Physics Paper 1"
            demoSchool={false}
            compact={false}
            receiver={receiver}
            {...props}
          />
        </CaptureServicesProvider>
      </QueryClientProvider>
    </MantineProvider>,
  );
  return receiver;
}

const openMenu = () => fireEvent.click(screen.getByRole('button', { name: 'Scanner settings' }));
const scanButton = () => screen.getByRole('button', { name: /^Scan(ning)?(…| ·|$)/ });
const deviceButton = (name: string) =>
  within(screen.getByRole('group', { name: 'Scanners' })).getByRole('button', { name });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const stack = { target: 'asm_1', pupilName: null } as const;

describe('scanner menu', () => {
  it('offers only the sample feeder in a browser', async () => {
    const svc = services();
    show(svc, stack);
    openMenu();
    expect(await screen.findByRole('heading', { name: 'Scanner' })).toBeTruthy();
    expect(deviceButton('Demo feeder').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('The first Senior 6 PCB exam paper, in page order.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Refresh scanners' })).toBeNull();
    expect(screen.queryByRole('group', { name: 'Scan folder' })).toBeNull();
    expect(svc.listScanners).not.toHaveBeenCalled();
  });

  it.each([
    ['nothing stored', undefined, 'Demo feeder'],
    ['a stored device no longer listed', { deviceId: 'wia:gone' }, 'Demo feeder'],
    ['a stored device still listed', { deviceId: 'sane:test' }, 'Test scanner'],
  ])('in the shell chooses by %s', async (_name, stored, chosen) => {
    const svc = services({ platform: linuxShell }, stored);
    show(svc, stack);
    openMenu();
    await waitFor(() => expect(deviceButton('Test scanner')).toBeTruthy());
    expect(deviceButton(chosen).getAttribute('aria-pressed')).toBe('true');
    await waitFor(() =>
      expect(svc.store.getState().deviceId).toBe(chosen === 'Demo feeder' ? 'demo-feeder' : 'sane:test'),
    );
  });

  it('says when the list cannot be read, keeps the stored scanner rather than the feeder, and reads again on refresh', async () => {
    const listScanners = vi
      .fn<() => Promise<Device[]>>()
      .mockRejectedValueOnce(new Error('no sane'))
      .mockResolvedValue([{ id: 'sane:test', name: 'Test scanner' }]);
    const svc = services({ platform: linuxShell, listScanners }, { deviceId: 'sane:test' });
    const receiver = show(svc, stack);
    expect(await screen.findByRole('button', { name: 'Scan' })).toBeTruthy();
    await waitFor(() => expect(listScanners).toHaveBeenCalledOnce());
    // Scan with no scanner to scan with opens the menu, which says why.
    fireEvent.click(scanButton());
    expect(await screen.findByText("Couldn't find any scanners. Check yours is connected, then refresh.")).toBeTruthy();
    expect(deviceButton('Demo feeder').getAttribute('aria-pressed')).toBe('false');
    expect(svc.store.getState().deviceId).toBe('sane:test');
    expect(receiver).not.toHaveBeenCalled();
    expect(svc.scan).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Refresh scanners' }));
    await waitFor(() => expect(deviceButton('Test scanner').getAttribute('aria-pressed')).toBe('true'));
    expect(listScanners).toHaveBeenCalledTimes(2);
  });

  it('does not read a failed list again when another Scan button appears', async () => {
    const listScanners = vi.fn<() => Promise<Device[]>>().mockRejectedValue(new Error('no sane'));
    const svc = services({ platform: linuxShell, listScanners });
    const client = new QueryClient();
    show(svc, {}, client);
    openMenu();
    await screen.findByText("Couldn't find any scanners. Check yours is connected, then refresh.");
    cleanup();
    show(svc, { pupilName: 'Ben Mugisha' }, client);
    openMenu();
    await screen.findByText("Couldn't find any scanners. Check yours is connected, then refresh.");
    expect(listScanners).toHaveBeenCalledTimes(1);
  });

  it('shows a device’s settings, with Both sides on and locked while booklet is on', async () => {
    const svc = services({ platform: linuxShell }, { deviceId: 'sane:test' });
    show(svc);
    openMenu();
    expect(await screen.findByText('A4 · Colour · 300 DPI')).toBeTruthy();
    expect(
      screen.getByText('Align the sheet with the A4 guide on the glass, or fit the feeder guides to the paper.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Booklet (A3 folded into A4)' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Fast scan (grayscale)' }));
    expect(screen.getByText('A3 booklet · Both sides · Grayscale · 200 DPI')).toBeTruthy();
    const bothSides = screen.getByRole('switch', { name: 'Both sides' }) as HTMLInputElement;
    expect([bothSides.checked, bothSides.disabled]).toEqual([true, true]);
    expect(svc.store.getState().settings).toMatchObject({ booklet: true, fast: true });
  });

  it('describes the demo scanner’s stack for the pupil and has no scan folder in a demo school', async () => {
    const svc = services({ platform: linuxShell });
    show(svc, { demoSchool: true, assessmentName: 'Chemistry Mock Exam', pupilName: null });
    openMenu();
    expect(await screen.findByText('Simulates a feeder scanning both sides.')).toBeTruthy();
    expect(screen.getByText('7 papers of 3 sheets are loaded, in no particular order.')).toBeTruthy();
    expect(deviceButton('Demo scanner')).toBeTruthy();
    expect(screen.queryByRole('group', { name: 'Scan folder' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Refresh scanners' })).toBeNull();
    expect(svc.listScanners).not.toHaveBeenCalled();
  });
});

describe('the Scan button', () => {
  it('counts pages while a scan runs, locks the switches, and is disabled by its view', async () => {
    let send: (e: ScanEvent) => void = () => {};
    let finish: (n: number) => void = () => {};
    const scan = vi.fn((_d: Device, _s: unknown, onEvent: (e: ScanEvent) => void) => {
      send = onEvent;
      return new Promise<number>((r) => (finish = r));
    });
    const svc = services({ platform: linuxShell, scan }, { deviceId: 'sane:test' });
    const receiver = show(svc);
    openMenu();
    await waitFor(() => expect(deviceButton('Test scanner').getAttribute('aria-pressed')).toBe('true'));
    fireEvent.click(scanButton());
    expect(scanButton().textContent).toBe('Scanning…');
    expect((scanButton() as HTMLButtonElement).disabled).toBe(true);
    act(() => send({ kind: 'page', page: new Blob(['a']) }));
    act(() => send({ kind: 'page', page: new Blob(['b']) }));
    expect(scanButton().textContent).toBe('Scanning · 2');
    expect((screen.getByRole('switch', { name: 'Booklet (A3 folded into A4)' }) as HTMLInputElement).disabled).toBe(
      true,
    );
    expect((screen.getByRole('button', { name: 'Refresh scanners' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish(2));
    await waitFor(() =>
      expect(screen.getByRole('status', { name: 'Scan status' }).textContent).toBe('Scanned 2 pages'),
    );
    expect(receiver.mock.calls.flatMap((c) => c[0]).map((i) => ('file' in i ? i.file.name : i.url))).toEqual([
      'scan-42-1.jpg',
      'scan-42-2.jpg',
    ]);
    cleanup();
    show(svc, { disabled: true });
    expect((screen.getByRole('button', { name: 'Scan' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the device a Scan uses', () => {
  it('waits for a list still being read instead of feeding samples, then scans with the stored scanner', async () => {
    let list: (devices: Device[]) => void = () => {};
    const listScanners = vi.fn(() => new Promise<Device[]>((r) => (list = r)));
    const svc = services({ platform: linuxShell, listScanners }, { deviceId: 'sane:test' });
    const receiver = show(svc, stack);
    await waitFor(() => expect(listScanners).toHaveBeenCalledOnce());
    fireEvent.mouseEnter(scanButton());
    expect((await screen.findByRole('tooltip')).textContent).toBe('Finding scanners…');
    fireEvent.click(scanButton());
    expect((scanButton() as HTMLButtonElement).disabled).toBe(true);
    expect(svc.scan).not.toHaveBeenCalled();
    await act(async () => list([{ id: 'sane:test', name: 'Test scanner' }]));
    await waitFor(() => expect(svc.scan).toHaveBeenCalledOnce());
    expect(vi.mocked(svc.scan).mock.calls[0]![0]).toEqual({ id: 'sane:test', name: 'Test scanner' });
    expect(receiver).not.toHaveBeenCalled();
    expect(listScanners).toHaveBeenCalledOnce();
  });

  it('never feeds sample pages into a pupil’s own paper outside a demo school', async () => {
    const svc = services();
    const receiver = show(svc);
    fireEvent.mouseEnter(scanButton());
    expect((await screen.findByRole('tooltip')).textContent).toBe('Set up a scanner');
    fireEvent.click(scanButton());
    expect(await screen.findByText('No scanner is connected here. Add the pages from files instead.')).toBeTruthy();
    expect(within(screen.getByRole('group', { name: 'Scanners' })).queryAllByRole('button')).toEqual([]);
    expect(receiver).not.toHaveBeenCalled();
    expect(svc.store.getState().scanning).toBe(false);
  });

  it('feeds the demo scanner’s papers into a pupil’s paper in a demo school', async () => {
    const svc = services();
    const receiver = show(svc, { demoSchool: true, assessmentName: 'Chemistry Mock Exam', pupilName: 'Nadia Keza' });
    fireEvent.click(scanButton());
    await waitFor(() => expect(receiver).toHaveBeenCalledTimes(6));
  });
});

describe('the scanner menu closes', () => {
  it('on Escape while the focus is still on its button', async () => {
    show(services(), stack);
    const trigger = screen.getByRole('button', { name: 'Scanner settings' });
    trigger.focus();
    fireEvent.click(trigger);
    expect(await screen.findByRole('heading', { name: 'Scanner' })).toBeTruthy();
    fireEvent.keyDown(trigger, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('heading', { name: 'Scanner' })).toBeNull());
    fireEvent.click(trigger);
    expect(await screen.findByRole('heading', { name: 'Scanner' })).toBeTruthy();
  });
});

describe('scan folder', () => {
  it('chooses a folder, watches it and takes its files into the pupil’s paper', async () => {
    const takeFromFolder = vi.fn(async () => [new File(['x'], 'copier-001.jpg', { type: 'image/jpeg' })]);
    takeFromFolder
      .mockResolvedValueOnce([new File(['x'], 'copier-001.jpg', { type: 'image/jpeg' })])
      .mockResolvedValue([]);
    const svc = services({ platform: linuxShell, pickFolder: vi.fn(async () => '/home/t/Scans'), takeFromFolder });
    const receiver = show(svc);
    openMenu();
    fireEvent.click(await screen.findByRole('button', { name: 'Use the folder your copier scans to…' }));
    expect(
      await screen.findByText("New scans there go into Aline Uwase's paper. Taken files move to its Imported folder."),
    ).toBeTruthy();
    expect((screen.getByRole('switch', { name: 'Take new scans from the folder' }) as HTMLInputElement).checked).toBe(
      true,
    );
    await waitFor(() => expect(receiver).toHaveBeenCalled());
    expect(takeFromFolder).toHaveBeenCalledWith('/home/t/Scans');
    expect(svc.folderNotice).toHaveBeenCalledWith('1 page taken from the scan folder.');
    expect(screen.getByRole('img', { name: 'Watching the scan folder' })).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Take new scans from the folder' }));
    expect(screen.getByText('Switch on to take new scans from this folder.')).toBeTruthy();
    expect(screen.queryByRole('img', { name: 'Watching the scan folder' })).toBeNull();
  });

  it('does not watch while its view disables scanning', async () => {
    const svc = services({ platform: linuxShell }, { folder: '/home/t/Scans' });
    svc.store.getState().setWatching(true);
    show(svc, { disabled: true });
    await new Promise((r) => setTimeout(r, 20));
    expect(svc.takeFromFolder).not.toHaveBeenCalled();
  });

  it('says when the folder cannot be opened', async () => {
    const svc = services({
      platform: linuxShell,
      pickFolder: vi.fn(async () => Promise.reject(new Error('no dialog'))),
    });
    show(svc);
    openMenu();
    fireEvent.click(await screen.findByRole('button', { name: 'Use the folder your copier scans to…' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      "Couldn't open that folder. Choose another folder and try again.",
    );
    expect(svc.store.getState().folder).toBeNull();
  });
});

describe('network probe', () => {
  it.each([
    ['open ports', async () => [80, 9100], '192.168.1.40 is on the network (web setup, printing).'],
    ['nothing open', async () => [], 'Nothing answered at 192.168.1.40.'],
    [
      'a failed probe',
      async () => Promise.reject(new Error('x')),
      "Couldn't check that address. Check it's typed correctly, then try again.",
    ],
  ])('checks the trimmed address on Enter: %s', async (_name, probe, text) => {
    const svc = services({ platform: linuxShell, probe: vi.fn(probe) });
    show(svc);
    openMenu();
    fireEvent.click(await screen.findByRole('button', { name: 'Network scanner not listed?' }));
    expect(screen.getByText("The address is on the copier's screen or its network settings page.")).toBeTruthy();
    const check = screen.getByRole('button', { name: 'Check' }) as HTMLButtonElement;
    expect(check.disabled).toBe(true);
    const field = screen.getByRole('textbox', { name: 'Scanner address' });
    fireEvent.change(field, { target: { value: '  192.168.1.40 ' } });
    expect(check.disabled).toBe(false);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect((await screen.findByRole('status', { name: '' })).textContent).toContain(text);
    expect(svc.probe).toHaveBeenCalledWith('192.168.1.40');
  });
});
