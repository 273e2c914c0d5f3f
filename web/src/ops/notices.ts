/** The two notices a finished operation shows: its success, or its failure in the server's words when it gave some. */
import { notifications } from '@mantine/notifications';
import { messageWithFallback } from '../api';

export function ok(message: string) {
  notifications.show({ color: 'green', message });
}

export function failed(error: unknown, fallback: string) {
  notifications.show({ color: 'red', message: messageWithFallback(error, fallback) });
}
