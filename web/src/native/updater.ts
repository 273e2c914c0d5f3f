/**
 * The host's updater component: it reads the release server's update feed,
 * and downloads, verifies and installs the new program. The handle it gives
 * for an available update names the version every later step acts on.
 */
import { z } from 'zod/mini';
import { invoke } from './bridge';

const handleShape = z.object({
  version: z.string(),
  notes: z.optional(z.string()),
  pubDate: z.optional(z.string()),
});

export type UpdateHandle = z.infer<typeof handleShape>;

/** The available update, or null when the running version is the newest. */
export function checkForUpdate(): Promise<UpdateHandle | null> {
  return invoke('updater_check', {}, z.nullable(handleShape));
}

/** Fetches and verifies the installer, ready for `installUpdate`. */
export function downloadUpdate(handle: UpdateHandle): Promise<void> {
  return invoke('updater_download', { version: handle.version }).then(() => undefined);
}

/** Starts the downloaded installer; the new version runs from the next start. */
export function installUpdate(handle: UpdateHandle): Promise<void> {
  return invoke('updater_install', { version: handle.version }).then(() => undefined);
}

export function downloadAndInstallUpdate(handle: UpdateHandle): Promise<void> {
  return invoke('updater_download_and_install', { version: handle.version }).then(() => undefined);
}
