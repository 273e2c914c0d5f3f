/**
 * The app's notices on its notification area, in one place: what a finished
 * operation shows, the page uploads' and the scan folder's notices, and the
 * adapters the pipelines are handed (a scan's notices, page capture's
 * progress notices, the scan session's slotted notices), so that colours and
 * replacing behave alike wherever a notice comes from.
 */
import { notifications } from '@mantine/notifications';
import { messageWithFallback } from '../api';

/** The success of a finished operation. */
export function ok(message: string) {
  notifications.show({ color: 'green', message });
}

/** The failure of a finished operation, in the server's words when it gave some. */
export function failed(error: unknown, fallback: string) {
  notifications.show({ color: 'red', message: messageWithFallback(error, fallback) });
}

/** Sends a change and shows how it went; answers whether the server took it. */
export async function reported(send: () => Promise<unknown>, success: string, failure: string): Promise<boolean> {
  try {
    await send();
  } catch (error) {
    failed(error, failure);
    return false;
  }
  ok(success);
  return true;
}

/** A notice in its own slot, so that a burst of them shows one: the latest. */
function inSlot(id: string, notice: { message: string; color?: 'green' | 'red' }) {
  notifications.hide(id);
  notifications.show({ id, ...notice });
}

/** How the page uploads went; saved and failed uploads share one slot. */
export function pageNotice(message: string, error = false) {
  inSlot('gradewise-pages', { color: error ? 'red' : 'green', message });
}

/** What the scan folder took in, in a slot of its own. */
export const folderNotice = (message: string) => inSlot('scan-folder', { message });

export type NoticeKind = 'info' | 'success' | 'error' | 'loading';

export interface Notice {
  kind: NoticeKind;
  message: string;
  /** A notice with a slot replaces the one shown in that slot. */
  slot?: string;
}

const colours = { info: undefined, success: 'green', error: 'red', loading: undefined } as const;

/** The scan session's notices; a slot's notice replaces the last one shown there. */
export function notificationNotices(
  show = notifications.show,
  update = notifications.update,
): { show(notice: Notice): void } {
  const shown = new Set<string>();
  return {
    show({ kind, message, slot }) {
      const notice = {
        message,
        color: colours[kind],
        loading: kind === 'loading',
        autoClose: kind === 'loading' ? false : undefined,
      };
      if (!slot) {
        show(notice);
        return;
      }
      if (shown.has(slot)) update({ ...notice, id: slot, autoClose: kind === 'loading' ? false : 4000 });
      else show({ ...notice, id: slot });
      shown.add(slot);
    },
  };
}

/** A scan's failures and status lines. */
export const scanNotices = {
  error: (message: string) => notifications.show({ color: colours.error, message }),
  info: (message: string) => notifications.show({ message }),
};

/** Page capture's notices: one progress notice per long document, kept by id until done, and failures. */
export const captureNotices = {
  progress(id: string, message: string) {
    const notice = { id, message, loading: true, autoClose: false, withCloseButton: false } as const;
    // Showing an id already shown does nothing, so the update carries the new text.
    notifications.show(notice);
    notifications.update(notice);
  },
  done: (id: string) => notifications.hide(id),
  failed: (message: string) => notifications.show({ color: colours.error, message }),
};
