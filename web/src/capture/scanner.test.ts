import { describe, expect, it } from 'vitest';
import {
  type StoredSettings,
  chooseDevice,
  createScannerStore,
  defaultSettings,
  demoScanner,
  deviceList,
  sampleFeeder,
  scanSettingsFor,
  scannerStorageKey,
} from './scanner';

const memory = (initial?: string) => {
  const map = new Map<string, string>(initial === undefined ? [] : [[scannerStorageKey, initial]]);
  return {
    map,
    get: (k: string) => map.get(k) ?? null,
    set: (k: string, v: string) => void map.set(k, v),
    remove: (k: string) => void map.delete(k),
  };
};

describe('scan settings sent to the host', () => {
  it.each([
    ['defaults', {}, { dpi: 300, color: 'color', paper: 'A4', duplex: false, engine: 'auto' }],
    ['fast', { fast: true }, { dpi: 200, color: 'gray', paper: 'A4', duplex: false, engine: 'auto' }],
    [
      'booklet turns duplex on',
      { booklet: true, duplex: false },
      { dpi: 300, color: 'color', paper: 'A3', duplex: true, engine: 'auto' },
    ],
    ['both sides', { duplex: true }, { dpi: 300, color: 'color', paper: 'A4', duplex: true, engine: 'auto' }],
    [
      'stored dpi, colour and paper do not decide',
      { dpi: 600, color: 'gray', paper: 'A3', engine: 'naps2', booklet: false, fast: false },
      { dpi: 300, color: 'color', paper: 'A4', duplex: false, engine: 'auto' },
    ],
  ])('%s', (_name, change, expected) => {
    expect(scanSettingsFor({ ...defaultSettings, ...change } as StoredSettings)).toEqual(expected);
  });
});

describe('device choice', () => {
  const host = [
    { id: 'wia:1', name: 'Office copier' },
    { id: 'wia:2', name: 'Flatbed' },
  ];
  const stack = { demoSchool: false, pupilPaper: false };
  const pupil = { demoSchool: false, pupilPaper: true };

  it.each([
    ['nothing stored: the sample feeder', stack, null, host, true, sampleFeeder],
    ['a listed device stays chosen', stack, 'wia:2', host, true, host[1]],
    ['a device no longer listed falls back to the sample feeder', stack, 'wia:9', host, true, sampleFeeder],
    ['the list still being read (or failed) keeps a stored scanner: none yet', stack, 'wia:1', undefined, false, null],
    [
      'the list still being read with the feeder stored: the feeder',
      stack,
      'demo-feeder',
      undefined,
      false,
      sampleFeeder,
    ],
    ['the list still being read with nothing stored: the feeder', stack, null, undefined, false, sampleFeeder],
    ['no host scanners outside the shell: the sample feeder', stack, 'wia:1', undefined, true, sampleFeeder],
    ['a pupil’s paper: the first scanner, never the feeder', pupil, 'demo-feeder', host, true, host[0]],
    ['a pupil’s paper with no scanner: none', pupil, null, [], true, null],
    ['a pupil’s paper while the list is read: none yet', pupil, null, undefined, false, null],
  ] as const)('%s', (_name, context, stored, listed, known, expected) => {
    expect(chooseDevice(deviceList(listed, context), stored, known)).toEqual(expected);
  });

  it('lists the sample feeder first, named for a demo school there, only once, and not for a real pupil’s paper', () => {
    expect(deviceList(host, stack).map((d) => d.name)).toEqual(['Demo feeder', 'Office copier', 'Flatbed']);
    expect(deviceList([], { demoSchool: true, pupilPaper: false })).toEqual([demoScanner]);
    expect(deviceList([], { demoSchool: true, pupilPaper: true })).toEqual([demoScanner]);
    expect(deviceList([{ id: 'demo-feeder', name: 'Impostor' }, ...host], stack).map((d) => d.name)).toEqual([
      'Demo feeder',
      'Office copier',
      'Flatbed',
    ]);
    expect(deviceList([{ id: 'demo-feeder', name: 'Impostor' }, ...host], pupil).map((d) => d.name)).toEqual([
      'Office copier',
      'Flatbed',
    ]);
  });
});

describe('scanner store', () => {
  it('stores the kept part as {state, version 0} and nothing else', () => {
    const storage = memory();
    const store = createScannerStore(storage);
    store.getState().chooseDevice('wia:1');
    store.getState().setSwitch('booklet', true);
    store.getState().setFolder('/home/t/Scans');
    store.getState().beginScan('asm_1');
    expect(JSON.parse(storage.map.get('gradewise.scanner')!)).toEqual({
      state: {
        deviceId: 'wia:1',
        settings: { ...defaultSettings, booklet: true },
        folder: '/home/t/Scans',
        watching: true,
      },
      version: 0,
    });
  });

  it('keeps the folder watch as the teacher left it across a restart', () => {
    const storage = memory();
    createScannerStore(storage).getState().setFolder('/home/t/Scans');
    const restarted = createScannerStore(storage);
    expect(restarted.getState()).toMatchObject({ folder: '/home/t/Scans', watching: true });
    restarted.getState().setWatching(false);
    expect(createScannerStore(storage).getState()).toMatchObject({ folder: '/home/t/Scans', watching: false });
  });

  it('reads a stored record back', () => {
    const stored = { deviceId: 'wia:2', settings: { ...defaultSettings, fast: true }, folder: null };
    const store = createScannerStore(memory(JSON.stringify({ state: stored, version: 0 })));
    expect(store.getState()).toMatchObject({ ...stored, watching: false, scanning: false });
  });

  it.each([
    ['not JSON', '{"state": ', {}],
    ['not an object', '"hello"', {}],
    ['no state', '{"version": 0}', {}],
    [
      'wrong field types',
      JSON.stringify({ state: { deviceId: 7, settings: { dpi: '300' }, folder: ['x'], watching: 'yes' }, version: 0 }),
      {},
    ],
    [
      'one bad field keeps the others',
      JSON.stringify({ state: { deviceId: 'wia:1', settings: null, folder: '/s' }, version: 0 }),
      { deviceId: 'wia:1', folder: '/s' },
    ],
    [
      'another version is checked the same way',
      JSON.stringify({ state: { deviceId: 'wia:3', settings: 'x' }, version: 4 }),
      { deviceId: 'wia:3' },
    ],
  ])('falls back to defaults for a bad record: %s', (_name, text, kept) => {
    const store = createScannerStore(memory(text));
    expect(store.getState()).toMatchObject({
      deviceId: null,
      settings: defaultSettings,
      folder: null,
      watching: false,
      ...kept,
    });
  });

  it('runs one scan at a time and clears the scan when it ends', () => {
    const store = createScannerStore(memory());
    const s = () => store.getState();
    expect(s().beginScan('asm_1')).toBe(true);
    expect(s()).toMatchObject({
      scanning: true,
      target: 'asm_1',
      pages: 0,
      status: 'Starting the scan…',
      failed: false,
    });
    expect(s().beginScan(null)).toBe(false);
    expect(s().target).toBe('asm_1');
    expect([s().countPage(), s().countPage()]).toEqual([1, 2]);
    s().setFeed({ sheet: 1, sheets: 3, side: 'back', page: 2, pages: 6, url: 'u' });
    s().endScan({ status: 'boom', failed: true });
    expect(s()).toMatchObject({ scanning: false, target: null, feed: null, pages: 2, status: 'boom', failed: true });
    expect(s().beginScan(null)).toBe(true);
    expect(s()).toMatchObject({ pages: 0, failed: false });
  });
});
