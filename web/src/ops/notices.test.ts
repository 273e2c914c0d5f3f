import { notifications } from '@mantine/notifications';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError } from '../api';
import {
  captureNotices,
  failed,
  folderNotice,
  notificationNotices,
  ok,
  pageNotice,
  reported,
  scanNotices,
} from './notices';

afterEach(() => vi.restoreAllMocks());

/** What the notification area was asked to do, in order. */
function area() {
  const calls: unknown[][] = [];
  for (const name of ['show', 'update', 'hide'] as const) {
    vi.spyOn(notifications, name).mockImplementation(((notice: unknown) => {
      calls.push([name, notice]);
      return '';
    }) as never);
  }
  return calls;
}

const refused = new BrightfoldApiError({ status: 409, type: 'x', code: 'x', message: 'The paper is being marked.' });

describe('the notices of operations and capture', () => {
  it.each([
    ['a success', () => ok('Marks applied.'), [['show', { color: 'green', message: 'Marks applied.' }]]],
    [
      'a failure in the server’s words',
      () => failed(refused, "Couldn't stop."),
      [['show', { color: 'red', message: 'The paper is being marked.' }]],
    ],
    [
      'a failure without them',
      () => failed(new Error('socket'), "Couldn't stop."),
      [['show', { color: 'red', message: "Couldn't stop." }]],
    ],
    [
      'a saved upload, replacing the last',
      () => pageNotice('Pages added.'),
      [
        ['hide', 'gradewise-pages'],
        ['show', { id: 'gradewise-pages', color: 'green', message: 'Pages added.' }],
      ],
    ],
    [
      'a failed upload, in the same slot',
      () => pageNotice('No.', true),
      [
        ['hide', 'gradewise-pages'],
        ['show', { id: 'gradewise-pages', color: 'red', message: 'No.' }],
      ],
    ],
    [
      'what the scan folder took',
      () => folderNotice('Took 2 files.'),
      [
        ['hide', 'scan-folder'],
        ['show', { id: 'scan-folder', message: 'Took 2 files.' }],
      ],
    ],
    [
      'a scan’s failure',
      () => scanNotices.error('Scanner busy.'),
      [['show', { color: 'red', message: 'Scanner busy.' }]],
    ],
    ['a scan’s status line', () => scanNotices.info('Scanned 3 pages'), [['show', { message: 'Scanned 3 pages' }]]],
    [
      'a document being read, then read',
      () => (captureNotices.progress('pdf-1', 'Reading page 1 of 9…'), captureNotices.done('pdf-1')),
      [
        [
          'show',
          { id: 'pdf-1', message: 'Reading page 1 of 9…', loading: true, autoClose: false, withCloseButton: false },
        ],
        [
          'update',
          { id: 'pdf-1', message: 'Reading page 1 of 9…', loading: true, autoClose: false, withCloseButton: false },
        ],
        ['hide', 'pdf-1'],
      ],
    ],
    [
      'a document that could not be read',
      () => captureNotices.failed("Couldn't read that PDF."),
      [['show', { color: 'red', message: "Couldn't read that PDF." }]],
    ],
  ])('%s', (_, act, expected) => {
    const calls = area();
    act();
    expect(calls).toEqual(expected);
  });

  it.each([
    ['taken', () => Promise.resolve(), true, [['show', { color: 'green', message: 'Marking stopped.' }]]],
    [
      'refused',
      () => Promise.reject(refused),
      false,
      [['show', { color: 'red', message: 'The paper is being marked.' }]],
    ],
  ])('a change the server has %s says so and answers whether it went through', async (_, send, through, expected) => {
    const calls = area();
    expect(await reported(send, 'Marking stopped.', "Couldn't stop the marking.")).toBe(through);
    expect(calls).toEqual(expected);
  });
});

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
    expect(update.mock.calls[0]![0]).toMatchObject({
      id: 'upright',
      color: 'green',
      loading: false,
      message: 'All 3 scanned pages were already the right way up.',
    });
    expect(update.mock.calls[0]![0].autoClose).not.toBe(false);
  });
});
