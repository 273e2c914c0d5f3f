/** Page capture's notices on the app's notification area. */
import { notifications } from '@mantine/notifications';
import type { ExpandNotices } from './pdf';

export const captureNotices: ExpandNotices = {
  progress(id, message) {
    const notice = { id, message, loading: true, autoClose: false, withCloseButton: false } as const;
    // Showing an id already shown does nothing, so the update carries the new text.
    notifications.show(notice);
    notifications.update(notice);
  },
  done: (id) => notifications.hide(id),
  failed: (message) => notifications.show({ color: 'red', message }),
};
