/**
 * The scanner and scan-folder commands of the host: the device list, one
 * scan with its event channel, the network probe, and the scan folder's
 * chooser and intake. Answers are checked here, so a host answering in an
 * unexpected shape fails as a rejected call rather than inside a screen.
 */
import { z } from 'zod/mini';
import { createChannel, invoke } from './bridge';
import { withNativeDialog } from './dialogFocus';

export interface ScanDevice {
  id: string;
  name: string;
}

/** The `ScanSettings` record the host expects; extra keys are ignored there. */
export interface ScanSettingsWire {
  dpi: number;
  color: string;
  paper: string;
  duplex: boolean;
  engine: string;
}

const deviceShape = z.object({ id: z.string(), name: z.string() });
const listShape = z.object({ devices: z.array(deviceShape) });
const countShape = z.number();
const probeShape = z.object({ open: z.array(z.number()) });
const pickShape = z.nullable(z.optional(z.string()));
const takenShape = z.array(z.object({ name: z.string(), contentType: z.string(), data: z.string() }));

/**
 * A message on a scan's channel: a status line, or a page (any other kind).
 * Pages are kept loose on purpose: the host decides how a page travels, and
 * `pageFromEvent` is the one place that knows.
 */
const statusShape = z.object({ kind: z.literal('status'), message: z.string() });
const pageShape = z.looseObject({ kind: z.optional(z.string()), data: z.string() });

export type ScanEvent = { kind: 'status'; message: string } | { kind: 'page'; page: Blob };

export function decodeBase64(data: string): Uint8Array<ArrayBuffer> {
  const text = atob(data);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** The page image a page event carries, as a JPEG blob. */
export function pageFromEvent(event: { data: string }): Blob {
  return new Blob([decodeBase64(event.data)], { type: 'image/jpeg' });
}

/** Reads one channel message; null for a message that is neither a status line nor a page. */
export function readScanEvent(message: unknown): ScanEvent | null {
  const status = z.safeParse(statusShape, message);
  if (status.success) return status.data;
  const page = z.safeParse(pageShape, message);
  if (!page.success || page.data.kind === 'status') return null;
  return { kind: 'page', page: pageFromEvent(page.data) };
}

export async function listScanners(): Promise<ScanDevice[]> {
  return (await invoke('scanner_list', {}, listShape)).devices;
}

/**
 * Runs one scan; `onEvent` sees the status lines and pages in the order the
 * host sent them. Answers the number of pages (or sides) scanned.
 */
export function scan(
  device: ScanDevice,
  settings: ScanSettingsWire,
  onEvent: (event: ScanEvent) => void,
): Promise<number> {
  const channel = createChannel<unknown>((message) => {
    const event = readScanEvent(message);
    if (event) onEvent(event);
    else console.warn('[gradewise] dropped a scan message of unexpected shape');
  });
  return invoke(
    'scanner_scan',
    { device: { id: device.id, name: device.name }, settings, onEvent: channel },
    countShape,
  );
}

/** The TCP ports that answered at `host`, in probing order. */
export async function probeScanner(host: string): Promise<number[]> {
  return (await invoke('scanner_probe', { host }, probeShape)).open;
}

/** The folder the teacher chose, or null when the chooser was cancelled. */
export async function pickFolder(): Promise<string | null> {
  return (await withNativeDialog(() => invoke('folder_pick', {}, pickShape))) ?? null;
}

/** Takes the finished files out of the scan folder, oldest first, as files of their own type. */
export async function takeFromFolder(folder: string): Promise<File[]> {
  const taken = await invoke('folder_take', { folder }, takenShape);
  return taken.map((t) => new File([decodeBase64(t.data)], t.name, { type: t.contentType }));
}
