/** For component tests: the messages of the notices a screen shows, collected instead of shown. */
import { notifications } from '@mantine/notifications';
import { vi } from 'vitest';

/** Spies on the notices until the test's mocks are restored. */
export function collectNotices(): string[] {
  const shown: string[] = [];
  vi.spyOn(notifications, 'show').mockImplementation((n) => {
    shown.push(String(n.message));
    return '';
  });
  return shown;
}
