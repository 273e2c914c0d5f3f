import { describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError } from '../api/errors';
import { NativeCommandError } from '../native/bridge';
import type { ScanEvent } from '../native/scanner';
import type { HalfCut } from './booklet';
import type { BookletPixels, PageItem } from './pageItems';
import { type ScanDeps, runScan } from './scanFlow';
import { type Device, createScannerStore, sampleFeeder } from './scanner';
import { feederPlan } from './sampleContent';

const copier: Device = { id: 'wia:1', name: 'Office copier' };

/** A landscape A3 side per page; a half is named after its side and where it was cut from. */
const fakePixels: BookletPixels = {
  measure: async () => ({ width: 4200, height: 2970 }),
  cut: async (file: File, half: HalfCut, name: string) =>
    new File([`${file.name}@${half.crop.x}`], name, { type: 'image/jpeg' }),
};

/** A host that sends `pages` pages (with a status line first), then answers or fails. */
function fakeHost(pages: number, outcome: { answer: number } | { fail: string }) {
  let release: () => void = () => {};
  const started = new Promise<void>((r) => (release = r));
  const scan = vi.fn(async (_d: Device, _s: unknown, onEvent: (e: ScanEvent) => void) => {
    release();
    onEvent({ kind: 'status', message: 'Feeding from the tray…' });
    for (let i = 0; i < pages; i++) onEvent({ kind: 'page', page: new Blob([`p${i + 1}`], { type: 'image/jpeg' }) });
    await Promise.resolve();
    if ('fail' in outcome) throw new Error(outcome.fail);
    return outcome.answer;
  });
  return { scan, started };
}

function setup(scan: ScanDeps['scan'], settings: { booklet?: boolean } = {}) {
  const store = createScannerStore({ get: () => null, set: () => {}, remove: () => {} });
  store.getState().setSwitch('booklet', settings.booklet === true);
  const notices = { error: vi.fn(), info: vi.fn() };
  const statuses: string[] = [];
  store.subscribe((s, prev) => {
    if (s.status !== prev.status && s.status !== null) statuses.push(s.status);
  });
  const received: PageItem[] = [];
  const deps: ScanDeps = {
    store,
    scan,
    pixels: fakePixels,
    clock: { now: () => 1700, sleep: () => Promise.resolve() },
    notices,
  };
  const onEnd = vi.fn();
  const request = (device: Device = copier) => ({
    device,
    target: 'asm_1',
    receiver: (items: PageItem[]) => void received.push(...items),
    feed: () =>
      feederPlan({
        apiBase: 'http://127.0.0.1:1',
        demoSchool: false,
        assessmentName: 'Physics',
        pupilName: 'Aline Uwase',
      }),
    onEnd,
  });
  return { store, notices, statuses, received, deps, request, onEnd };
}

const names = (items: PageItem[]) => items.map((i) => ('file' in i ? i.file.name : i.url));

describe('a scan through the host', () => {
  it('names pages in arrival order and reports the pages scanned', async () => {
    const host = fakeHost(2, { answer: 2 });
    const t = setup(host.scan);
    await runScan(t.deps, t.request());
    expect(names(t.received)).toEqual(['scan-1700-1.jpg', 'scan-1700-2.jpg']);
    expect(t.statuses).toEqual(['Starting the scan…', 'Feeding from the tray…', 'Scanned 2 pages']);
    expect(t.store.getState()).toMatchObject({ scanning: false, target: null, pages: 2, failed: false });
    expect(host.scan.mock.calls[0]![1]).toEqual({
      dpi: 300,
      color: 'color',
      paper: 'A4',
      duplex: false,
      engine: 'auto',
    });
    expect(t.onEnd).toHaveBeenCalledOnce();
  });

  it('splits a booklet scan of two sheets into eight A4 pages in reading order', async () => {
    const t = setup(fakeHost(4, { answer: 4 }).scan, { booklet: true });
    await runScan(t.deps, t.request());
    // Sheet one: front's right half, back's left and right, front's left; then sheet two alike.
    expect(names(t.received)).toEqual([
      'scan-1700-1-r.jpg',
      'scan-1700-2-l.jpg',
      'scan-1700-2-r.jpg',
      'scan-1700-1-l.jpg',
      'scan-1700-3-r.jpg',
      'scan-1700-4-l.jpg',
      'scan-1700-4-r.jpg',
      'scan-1700-3-l.jpg',
    ]);
    expect(t.store.getState().status).toBe('Scanned 4 sides — 2 sheets');
  });

  it('delivers a single booklet side as its two halves, second half first', async () => {
    const t = setup(fakeHost(1, { answer: 1 }).scan, { booklet: true });
    await runScan(t.deps, t.request());
    expect(names(t.received)).toEqual(['scan-1700-1-r.jpg', 'scan-1700-1-l.jpg']);
    expect(t.store.getState().status).toBe('Scanned 1 side');
  });

  it.each([
    [0, "Couldn't scan. Check the scanner is connected and has paper, then try again."],
    [
      1,
      'The scanner stopped after 1 page. Check it for a jam or pages fed together, then scan the pages that are left.',
    ],
    [
      3,
      'The scanner stopped after 3 pages. Check it for a jam or pages fed together, then scan the pages that are left.',
    ],
  ])('keeps the %i pages of a failed scan and says its own text', async (pages, text) => {
    const t = setup(fakeHost(pages, { fail: 'WIA error 0x80210006' }).scan);
    await runScan(t.deps, t.request());
    expect(t.received).toHaveLength(pages);
    expect(t.store.getState()).toMatchObject({ status: text, failed: true, scanning: false });
    expect(t.notices.error).toHaveBeenCalledWith(text);
    expect(t.onEnd).toHaveBeenCalledOnce();
  });

  const cover = 'The scanner’s cover is open. Close it, then scan again.';
  it.each([
    ['a reason the host also sent as its last status line is shown', 0, cover, cover, cover],
    [
      'an answer that was not said as a status line is not',
      0,
      null,
      'sane_start: Invalid argument',
      "Couldn't scan. Check the scanner is connected and has paper, then try again.",
    ],
    [
      'pages already kept count for more than the reason',
      2,
      cover,
      cover,
      'The scanner stopped after 2 pages. Check it for a jam or pages fed together, then scan the pages that are left.',
    ],
  ])('on a failure: %s', async (_name, pages, said, answer, text) => {
    const scan = vi.fn(async (_d: Device, _s: unknown, onEvent: (e: ScanEvent) => void) => {
      onEvent({ kind: 'status', message: 'Scanning from the feeder...' });
      for (let i = 0; i < pages; i++) onEvent({ kind: 'page', page: new Blob(['p'], { type: 'image/jpeg' }) });
      if (said) onEvent({ kind: 'status', message: said });
      throw new NativeCommandError('scanner_scan', answer);
    });
    const t = setup(scan);
    await runScan(t.deps, t.request());
    expect(t.store.getState()).toMatchObject({ status: text, failed: true, scanning: false });
    expect(t.notices.error).toHaveBeenCalledWith(text);
  });

  it('flushes a held booklet front when the scan fails', async () => {
    const t = setup(fakeHost(3, { fail: 'jam' }).scan, { booklet: true });
    await runScan(t.deps, t.request());
    expect(names(t.received).slice(4)).toEqual(['scan-1700-3-r.jpg', 'scan-1700-3-l.jpg']);
  });

  it('ignores a second Scan while one runs, on any device', async () => {
    let finish: (n: number) => void = () => {};
    const scan = vi.fn((_d: Device, _s: unknown, onEvent: (e: ScanEvent) => void) => {
      onEvent({ kind: 'page', page: new Blob(['x']) });
      return new Promise<number>((r) => (finish = r));
    });
    const t = setup(scan);
    const first = runScan(t.deps, t.request());
    await runScan(t.deps, t.request());
    await runScan(t.deps, t.request(sampleFeeder));
    expect(scan).toHaveBeenCalledOnce();
    expect(t.store.getState()).toMatchObject({ scanning: true, pages: 1 });
    finish(1);
    await first;
    expect(t.onEnd).toHaveBeenCalledOnce();
    expect(t.store.getState().scanning).toBe(false);
  });

  it('keeps pages in scan order when the receiver is slow', async () => {
    const t = setup(fakeHost(3, { answer: 3 }).scan);
    const order: string[] = [];
    const request = {
      ...t.request(),
      receiver: async (items: PageItem[]) => {
        await new Promise((r) => setTimeout(r, order.length === 0 ? 20 : 0));
        order.push(...names(items));
      },
    };
    await runScan(t.deps, request);
    expect(order).toEqual(['scan-1700-1.jpg', 'scan-1700-2.jpg', 'scan-1700-3.jpg']);
  });
});

describe('the sample feeder', () => {
  const api = 'http://127.0.0.1:1';

  it('feeds the pupil’s own sample paper with a pause after each page', async () => {
    const scan = vi.fn();
    const t = setup(scan);
    const sleep = vi.fn((_ms: number) => Promise.resolve());
    await runScan({ ...t.deps, clock: { now: () => 0, sleep } }, { ...t.request(sampleFeeder), target: null });
    expect(scan).not.toHaveBeenCalled();
    expect(names(t.received)).toEqual(
      Array.from(
        { length: 10 },
        (_, i) => `${api}/demo/gradewise-papers/aline-uwase/page_${String(i + 1).padStart(2, '0')}.jpg`,
      ),
    );
    expect(sleep.mock.calls.map((c) => c[0])).toEqual(Array(10).fill(320));
    expect(t.statuses.slice(0, 3)).toEqual(['Starting the scan…', 'Scanning from the feeder…', 'Scanned page 1']);
    expect(t.statuses.at(-1)).toBe('Scanned 10 pages');
    expect(t.onEnd).toHaveBeenCalledOnce();
  });

  it('plays a demo stack sheet by sheet with the overlay progress, then clears it', async () => {
    const t = setup(vi.fn());
    const feeds: unknown[] = [];
    t.store.subscribe((s, prev) => s.feed !== prev.feed && feeds.push(s.feed));
    const sleep = vi.fn((_ms: number) => Promise.resolve());
    const feed = () =>
      feederPlan({ apiBase: api, demoSchool: true, assessmentName: 'Chemistry Mock Exam', pupilName: 'Nadia Keza' });
    await runScan({ ...t.deps, clock: { now: () => 0, sleep } }, { ...t.request(sampleFeeder), feed });
    expect(names(t.received)).toHaveLength(6);
    expect(names(t.received)[0]).toBe(`${api}/demo/gradewise-papers/chemistry-mock-nadia-keza/page_01.jpg`);
    expect(t.statuses.slice(0, 4)).toEqual([
      'Starting the scan…',
      'Feeding sheets…',
      'Sheet 1 of 3 — front',
      'Sheet 1 of 3 — back',
    ]);
    expect(sleep.mock.calls.map((c) => c[0])).toEqual([460, 300, 460, 300, 460, 300]);
    expect(feeds[0]).toMatchObject({ sheet: 1, sheets: 3, side: 'front', page: 1, pages: 6 });
    expect(feeds.at(-1)).toBeNull();
  });

  it('only says so when the demo scanner has no papers for the assessment', async () => {
    const t = setup(vi.fn());
    const feed = () =>
      feederPlan({ apiBase: api, demoSchool: true, assessmentName: 'Physics Paper 1', pupilName: null });
    await runScan(t.deps, { ...t.request(sampleFeeder), feed });
    expect(t.notices.info).toHaveBeenCalledWith('The demo scanner has no papers for this assessment.');
    expect(t.store.getState()).toMatchObject({ scanning: false, status: null });
    expect(t.onEnd).not.toHaveBeenCalled();
  });

  it.each([
    [
      'the server’s message',
      new BrightfoldApiError({ status: 503, type: 'api_error', code: 'busy', message: 'The school server is busy.' }),
      'The school server is busy.',
    ],
    ['the fallback', new Error('boom'), "Couldn't scan. Check the scanner is connected and has paper, then try again."],
  ])('shows %s when a page cannot be taken', async (_name, error, text) => {
    const t = setup(vi.fn());
    await runScan(t.deps, { ...t.request(sampleFeeder), receiver: () => Promise.reject(error) });
    expect(t.store.getState()).toMatchObject({ status: text, failed: true, scanning: false, feed: null });
    expect(t.notices.error).toHaveBeenCalledWith(text);
  });
});
