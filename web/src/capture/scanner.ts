/**
 * The scanner settings store and the rules around it: which device is chosen,
 * what a scan asks the host for, and the one-scan-at-a-time guard. The kept
 * part (device, settings, the scan folder and whether it is watched) is stored in local storage as
 * `{"state": {...}, "version": 0}` and checked field by field on load: a field
 * that does not fit falls back to its default rather than reaching a screen.
 */
import { z } from 'zod/mini';
import { createJSONStorage, persist } from 'zustand/middleware';
import { createStore } from 'zustand/vanilla';
import { safeStorage } from '../lib/storage';
import { scanStarting } from './scanText';

export interface Device {
  id: string;
  name: string;
}

export const sampleFeederId = 'demo-feeder';
export const sampleFeeder: Device = { id: sampleFeederId, name: 'Demo feeder' };
/** The sample feeder's name in a demo school. */
export const demoScanner: Device = { id: sampleFeederId, name: 'Demo scanner' };

/** The host's list is read when the Scan button first appears and kept this long; a failed read waits for "Refresh scanners". */
export const deviceListFreshMs = 5 * 60_000;

/** Where a scan's pages go: a demo school or not, and a stack or one pupil's own paper. */
export interface DeviceContext {
  demoSchool: boolean;
  /** One pupil's paper, whose pages go straight to the pupil's submission. */
  pupilPaper: boolean;
}

/**
 * The menu's devices: the sample feeder first, then the host's (none in a
 * demo school or outside the shell). Outside a demo school the sample feeder
 * never feeds a pupil's own paper: its pages would be uploaded as that real
 * pupil's work. In a stack they stay on this computer until real scans
 * replace them.
 */
export function deviceList(hostDevices: readonly Device[] | undefined, context: DeviceContext): Device[] {
  const host = (hostDevices ?? []).filter((d) => d.id !== sampleFeederId);
  if (context.demoSchool) return [demoScanner, ...host];
  return context.pupilPaper ? host : [sampleFeeder, ...host];
}

/**
 * The stored device when it is listed, else the first of the list. While the
 * host's list is not known (still being read, or its read failed) a stored
 * scanner of the host is not given up for the sample feeder: the answer is
 * null and Scan waits for the list. Null also when no device is offered.
 */
export function chooseDevice(devices: readonly Device[], storedId: string | null, hostListKnown = true): Device | null {
  const stored = devices.find((d) => d.id === storedId);
  if (stored) return stored;
  if (!hostListKnown && storedId !== null && storedId !== sampleFeederId) return null;
  return devices[0] ?? null;
}

const settingsShape = z.object({
  dpi: z.number(),
  color: z.string(),
  paper: z.string(),
  duplex: z.boolean(),
  engine: z.string(),
  booklet: z.optional(z.boolean()),
  fast: z.optional(z.boolean()),
});

export type StoredSettings = z.infer<typeof settingsShape>;

export const defaultSettings: StoredSettings = { dpi: 300, color: 'color', paper: 'A4', duplex: false, engine: 'auto' };

/** The `ScanSettings` record sent with `scanner_scan`: only duplex, booklet and fast decide it. */
export interface ScanSettings {
  dpi: 200 | 300;
  color: 'gray' | 'color';
  paper: 'A3' | 'A4';
  duplex: boolean;
  engine: 'auto';
}

export function scanSettingsFor(settings: StoredSettings): ScanSettings {
  const fast = settings.fast === true;
  const booklet = settings.booklet === true;
  return {
    dpi: fast ? 200 : 300,
    color: fast ? 'gray' : 'color',
    paper: booklet ? 'A3' : 'A4',
    duplex: booklet || settings.duplex,
    engine: 'auto',
  };
}

export interface FeedProgress {
  sheet: number;
  sheets: number;
  side: 'front' | 'back';
  page: number;
  pages: number;
  url: string;
}

interface Kept {
  deviceId: string | null;
  settings: StoredSettings;
  folder: string | null;
  /** Kept so a copier's scans are taken after a restart as they were before it. */
  watching: boolean;
}

export interface ScannerState extends Kept {
  scanning: boolean;
  /** The assessment whose scan session the running scan feeds; null for one pupil's paper. */
  target: string | null;
  pages: number;
  status: string | null;
  failed: boolean;
  feed: FeedProgress | null;

  chooseDevice(id: string): void;
  setSwitch(name: 'booklet' | 'fast' | 'duplex', on: boolean): void;
  /** A newly chosen folder is watched at once. */
  setFolder(path: string): void;
  setWatching(on: boolean): void;
  /** Starts a scan unless one is running anywhere; answers whether it started. */
  beginScan(target: string | null): boolean;
  setStatus(message: string): void;
  /** Counts a received page; answers the count after it. */
  countPage(): number;
  setFeed(feed: FeedProgress | null): void;
  endScan(end: { status: string; failed: boolean }): void;
}

export const scannerStorageKey = 'gradewise.scanner';

const keptFields = {
  deviceId: z.nullable(z.string()),
  settings: settingsShape,
  folder: z.nullable(z.string()),
  watching: z.boolean(),
};

const keptDefaults: Kept = { deviceId: null, settings: defaultSettings, folder: null, watching: false };

/** The kept part of a stored record, each field checked on its own. */
export function readKept(stored: unknown): Kept {
  const record = typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>) : {};
  const field = <K extends keyof Kept>(key: K): Kept[K] => {
    const parsed = keptFields[key].safeParse(record[key]);
    return parsed.success ? (parsed.data as Kept[K]) : keptDefaults[key];
  };
  return {
    deviceId: field('deviceId'),
    settings: field('settings'),
    folder: field('folder'),
    watching: field('watching'),
  };
}

export function createScannerStore(storage: typeof safeStorage = safeStorage) {
  return createStore<ScannerState>()(
    persist(
      (set, get) => ({
        ...keptDefaults,
        scanning: false,
        target: null,
        pages: 0,
        status: null,
        failed: false,
        feed: null,
        chooseDevice: (deviceId) => set({ deviceId }),
        setSwitch: (name, on) => set({ settings: { ...get().settings, [name]: on } }),
        setFolder: (folder) => set({ folder, watching: true }),
        setWatching: (watching) => set({ watching }),
        beginScan: (target) => {
          if (get().scanning) return false;
          set({ scanning: true, target, pages: 0, status: scanStarting, failed: false });
          return true;
        },
        setStatus: (status) => set({ status }),
        countPage: () => {
          const pages = get().pages + 1;
          set({ pages });
          return pages;
        },
        setFeed: (feed) => set({ feed }),
        endScan: ({ status, failed }) => set({ scanning: false, target: null, feed: null, status, failed }),
      }),
      {
        name: scannerStorageKey,
        version: 0,
        storage: createJSONStorage(() => ({ getItem: storage.get, setItem: storage.set, removeItem: storage.remove })),
        partialize: (state): Kept => ({
          deviceId: state.deviceId,
          settings: state.settings,
          folder: state.folder,
          watching: state.watching,
        }),
        // Records of another version are read field by field like any other.
        migrate: (stored) => stored,
        merge: (stored, current) => ({ ...current, ...readKept(stored) }),
      },
    ),
  );
}

/**
 * The app makes one for the whole client, so that one scan runs at a time
 * whichever view starts it, and hands it to the screens with their services.
 */
export type ScannerStore = ReturnType<typeof createScannerStore>;
