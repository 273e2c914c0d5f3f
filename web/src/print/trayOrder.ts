/**
 * The stored tray order of an assessment's papers (local storage, keyed by
 * trayOrderKey): read when the panel opens, saved when the teacher moves a
 * pupil or prints several, forgotten by "By name".
 */
import type { RosterRow } from '../domain/roster';
import { safeStorage } from '../lib/storage';
import { parseTrayOrder, pupilId, refilledOrder, someClassComplete } from './candidates';

export function readTrayOrder(key: string | null): string[] {
  return key ? parseTrayOrder(safeStorage.get(key)) : [];
}

/** Saves the picked pupils' order into the stored one, only once some class has all its candidates picked. */
export function saveTrayOrder(key: string | null, candidates: readonly RosterRow[], order: readonly string[]): void {
  if (!key || !someClassComplete(candidates, order)) return;
  const all = refilledOrder(candidates.map(pupilId), readTrayOrder(key), order);
  if (all.length === 0) safeStorage.remove(key);
  else safeStorage.set(key, JSON.stringify(all));
}

export function forgetTrayOrder(key: string | null): void {
  if (key) safeStorage.remove(key);
}
