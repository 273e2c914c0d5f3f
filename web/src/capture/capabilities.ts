/**
 * Which capture paths the client offers where it runs. The Linux desktop
 * shell takes the Windows side (native scanners, scan folder, probe);
 * uprighting is a macOS service and stays off everywhere else.
 */
import type { PlatformFlags } from '../native/platform';

export interface CaptureContext {
  platform: PlatformFlags;
  /** One of the demo schools, whose scanner is the simulated one. */
  demoSchool: boolean;
  /** The compact (phone-sized) layout. */
  compact: boolean;
}

export interface CapturePaths {
  nativeScanners: boolean;
  scanFolder: boolean;
  networkProbe: boolean;
  upright: boolean;
  camera: boolean;
  files: boolean;
  sampleFeeder: boolean;
}

export function capturePaths({ platform, demoSchool, compact }: CaptureContext): CapturePaths {
  const mac = platform.desktopMac && !platform.windows;
  const desktopShell = platform.inShell && !platform.mobile;
  return {
    nativeScanners: platform.inShell && (platform.windows || mac) && !demoSchool,
    scanFolder: desktopShell,
    networkProbe: desktopShell,
    upright: platform.inShell && mac,
    camera: compact,
    files: true,
    sampleFeeder: true,
  };
}
