import { describe, expect, it, vi } from 'vitest';
import { notificationNotices } from './notices';

describe('the pipeline notices on the notification area', () => {
  it('colours by kind, keeps loading notices up, and replaces a slot rather than stacking another', () => {
    const show = vi.fn();
    const update = vi.fn();
    const notices = notificationNotices(show, update);
    notices.show({ kind: 'error', message: "Couldn't identify this page." });
    notices.show({ kind: 'loading', message: 'Checking 3 scanned pages are the right way up…', slot: 'upright' });
    notices.show({ kind: 'success', message: 'All 3 scanned pages were already the right way up.', slot: 'upright' });
    expect(show.mock.calls.map(([n]) => [n.color, n.loading, n.id, n.autoClose])).toEqual([
      ['red', false, undefined, undefined],
      [undefined, true, 'upright', false],
    ]);
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0]![0]).toMatchObject({ id: 'upright', color: 'green', loading: false, message: 'All 3 scanned pages were already the right way up.' });
    expect(update.mock.calls[0]![0].autoClose).not.toBe(false);
  });
});
