/**
 * "Network scanner not listed?": what the probe of a typed address tells the
 * teacher, from the ports that answered and the platform the shell runs on.
 */
import type { HostPlatform } from '../native/bridge';

const portLabels: Record<number, string> = {
  80: 'web setup',
  443: 'secure web setup',
  631: 'AirScan / IPP',
  8080: 'web setup',
  9100: 'printing',
};

export const portLabel = (port: number) => portLabels[port] ?? `port ${port}`;

export const probeHint = "The address is on the copier's screen or its network settings page.";
export const probeFailed = "Couldn't check that address. Check it's typed correctly, then try again.";

/** The address as it is sent: trimmed; null when nothing is left to check. */
export function probeHost(typed: string): string | null {
  const host = typed.trim();
  return host === '' ? null : host;
}

function advice(open: readonly number[], platform: HostPlatform | null): string {
  switch (platform) {
    case 'macos':
      return open.some((p) => p === 631 || p === 80 || p === 443)
        ? 'Add it in System Settings › Printers & Scanners, then refresh the list above.'
        : "Its scanning isn't reachable from a Mac directly — set it to scan to a folder instead.";
    case 'windows':
      return "Install the copier maker's scanner driver (WIA), then refresh the list above — or set it to scan to a folder and use that.";
    case 'linux':
      return "Add it as a SANE scanner (the sane-airscan backend or the copier maker's SANE driver), then refresh the list above — or set it to scan to a folder and use that.";
    default:
      return 'Set it to scan to a folder and use that.';
  }
}

/** The result line for the ports that answered at `host` (`platform` null outside the shell). */
export function probeResult(host: string, open: readonly number[], platform: HostPlatform | null): string {
  if (open.length === 0) {
    return `Nothing answered at ${host}. Check the copier is on and on the same network as this computer, and that the address is right.`;
  }
  return `${host} is on the network (${open.map(portLabel).join(', ')}). ${advice(open, platform)}`;
}
