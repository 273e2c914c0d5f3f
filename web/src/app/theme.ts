/** The light/dark theme: stored under `gradewise.theme`, applied as the class `dark` on the root element. */
import { useSyncExternalStore } from 'react';
import { safeStorage } from '../lib/storage';

export type Theme = 'light' | 'dark';
export const themeKey = 'gradewise.theme';

const listeners = new Set<() => void>();
let current: Theme = safeStorage.get(themeKey) === 'dark' ? 'dark' : 'light';

function apply(theme: Theme): void {
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

export function applyStoredTheme(): void {
  apply(current);
}

export function getTheme(): Theme {
  return current;
}

export function setTheme(theme: Theme): void {
  current = theme;
  safeStorage.set(themeKey, theme);
  apply(theme);
  for (const listener of listeners) listener();
}

export function toggleTheme(): void {
  setTheme(current === 'dark' ? 'light' : 'dark');
}

export function useTheme(): Theme {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getTheme,
  );
}
