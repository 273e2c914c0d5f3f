/**
 * The look of the client: the light/dark theme, stored under `gradewise.theme`
 * and applied as the class `dark` on the root element, and the toolkit's theme
 * that every screen is drawn with.
 */
import { createTheme } from '@mantine/core';
import { useSyncExternalStore } from 'react';
import { safeStorage } from '../lib/storage';

export const mantineTheme = createTheme({
  primaryColor: 'indigo',
  defaultRadius: 'md',
  // The components are named, not imported, so that the first screen's code does not carry them.
  components: {
    // Badges carry the system's own words ("Not marked", "6-page paper", a question "1a"),
    // which are shown as written rather than in capitals.
    Badge: { styles: { root: { textTransform: 'none' } } },
    // Rows of the lists are papers that take focus; the paper's own style drops the outline,
    // which would leave a keyboard user without a ring on the row they are on.
    Paper: { classNames: { root: 'mantine-focus-auto' } },
    // A tooltip also follows focus: shown when the keyboard reaches its control, and gone
    // once focus moves on, as it does into a dialog that the control opened.
    Tooltip: { defaultProps: { events: { hover: true, focus: true, touch: false } } },
  },
});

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
  return useSyncExternalStore((listener) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  }, getTheme);
}
