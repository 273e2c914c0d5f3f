/**
 * The capture screens' services as the app composes them: the browser's and
 * the host's services around the client's one scanner store, which the scan
 * sessions also watch. Made on first use, like the scan sessions.
 */
import { type ScannerStore, createScannerStore } from '../capture/scanner';
import { type CaptureServices, browserServices } from '../capture/services';

let scanner: ScannerStore | null = null;
let services: CaptureServices | null = null;

/** One scan at a time, whichever view starts it. */
export function appScanner(): ScannerStore {
  scanner ??= createScannerStore();
  return scanner;
}

export function appCaptureServices(): CaptureServices {
  services ??= browserServices(appScanner());
  return services;
}
