/**
 * What the capture screens reach outside themselves: the scanner store, the
 * host's scanner and folder commands, the pixel work, the clock, the notices
 * and the platform. The screens read them from a context that the app
 * provides, so a test hands in fakes where the browser has no host behind it.
 */
import { createContext, useContext } from 'react';
import { apiClient } from '../api';
import { type HostPlatform, hostPlatform } from '../native/bridge';
import { type PlatformFlags, platform } from '../native/platform';
import { listScanners, pickFolder, probeScanner, scan, takeFromFolder } from '../native/scanner';
import { captureNotices, folderNotice, scanNotices } from '../ops/notices';
import { type BookletPixels, type PageItem, canvasPixels } from './pageItems';
import { expandFiles } from './pdf';
import type { Device, ScannerStore } from './scanner';
import type { ScanDeps } from './scanFlow';

export interface CaptureServices extends ScanDeps {
  listScanners(): Promise<Device[]>;
  probe(host: string): Promise<number[]>;
  pickFolder(): Promise<string | null>;
  takeFromFolder(folder: string): Promise<File[]>;
  /** Files taken from the scan folder as pages. */
  expand(files: File[]): Promise<PageItem[]>;
  /** The scan folder's notice slot: each message replaces the last. */
  folderNotice(message: string): void;
  platform: PlatformFlags;
  hostPlatform: HostPlatform | null;
  /** Where the sample pages are served from. */
  apiBase: string;
}

/** Scan-folder files as pages: PDFs expanded into their pages, with their notices. */
export const folderFilesAsPages = async (files: File[]): Promise<PageItem[]> =>
  (await expandFiles(files, captureNotices)).map((file) => ({ file }));

export function browserServices(store: ScannerStore, pixels: BookletPixels = canvasPixels): CaptureServices {
  return {
    store,
    pixels,
    scan,
    listScanners,
    probe: probeScanner,
    pickFolder,
    takeFromFolder,
    expand: folderFilesAsPages,
    clock: { now: () => Date.now(), sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) },
    notices: scanNotices,
    folderNotice,
    platform,
    hostPlatform: hostPlatform(),
    apiBase: apiClient.baseUrl,
  };
}

const CaptureServicesContext = createContext<CaptureServices | null>(null);

export const CaptureServicesProvider = CaptureServicesContext.Provider;

export function useCaptureServices(): CaptureServices {
  const given = useContext(CaptureServicesContext);
  if (!given) throw new Error('The capture screens need a CaptureServicesProvider above them.');
  return given;
}
