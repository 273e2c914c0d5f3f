import { describe, expect, it, vi } from 'vitest';
import { type FolderWatchDeps, folderCheckPauseMs, watchFolder } from './folderWatch';
import type { PageItem } from './pageItems';

const jpeg = (name: string) => new File(['x'], name, { type: 'image/jpeg' });

/** Timers run by hand: `tick` fires the one pending check and waits for it to finish. */
function manualTimers() {
  const pending: { fn: () => void; ms: number }[] = [];
  return {
    pending,
    timers: {
      set: (fn: () => void, ms: number) => pending.push({ fn, ms }),
      clear: vi.fn(() => pending.splice(0)),
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(answers: (File[] | Error)[], booklet = false) {
  const clock = manualTimers();
  const received: string[] = [];
  const notices: string[] = [];
  const take = vi.fn(async () => {
    const next = answers.shift() ?? [];
    if (next instanceof Error) throw next;
    return next;
  });
  const deps: FolderWatchDeps = {
    take,
    expand: async (files) => files.map((file) => ({ file })),
    booklet: () => booklet,
    pixels: {
      measure: async () => ({ width: 200, height: 100 }),
      cut: async (_f, _h, name) => jpeg(name),
    },
    receiver: (items: PageItem[]) => void received.push(...items.map((i) => ('file' in i ? i.file.name : i.url))),
    notice: (m) => notices.push(m),
    timers: clock.timers,
  };
  const tick = async () => {
    expect(clock.pending).toHaveLength(1);
    expect(clock.pending[0]!.ms).toBe(folderCheckPauseMs);
    clock.pending.shift()!.fn();
    await settle();
  };
  return { deps, take, received, notices, clock, tick };
}

describe('scan folder watch', () => {
  it('takes new files at once and then after each pause, with one notice per check that found pages', async () => {
    const t = setup([[jpeg('a.jpg')], [], [jpeg('b.jpg'), jpeg('c.jpg')]]);
    const stop = watchFolder(t.deps, '/scans');
    await settle();
    await t.tick();
    await t.tick();
    expect(t.take).toHaveBeenCalledTimes(3);
    expect(t.take).toHaveBeenCalledWith('/scans');
    expect(t.received).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    expect(t.notices).toEqual(['1 page taken from the scan folder.', '2 pages taken from the scan folder.']);
    stop();
    expect(t.clock.pending).toHaveLength(0);
  });

  it('says a failure once until a check succeeds again, and goes on watching', async () => {
    const t = setup([new Error('gone'), new Error('gone'), [jpeg('a.jpg')], new Error('gone')]);
    watchFolder(t.deps, '/scans');
    await settle();
    await t.tick();
    await t.tick();
    await t.tick();
    const failed = "Couldn't check the scan folder. Check it still exists, then try again.";
    expect(t.notices).toEqual([failed, '1 page taken from the scan folder.', failed]);
  });

  it('never starts a check before the previous one has finished', async () => {
    const t = setup([]);
    let finish: (files: File[]) => void = () => {};
    t.take.mockImplementationOnce(() => new Promise<File[]>((r) => (finish = r)));
    watchFolder(t.deps, '/scans');
    await settle();
    expect(t.clock.pending).toHaveLength(0);
    finish([]);
    await settle();
    expect(t.clock.pending).toHaveLength(1);
  });

  it('splits booklet sides into their pages and counts the pages', async () => {
    const t = setup([[jpeg('s1.jpg'), jpeg('s2.jpg')]], true);
    watchFolder(t.deps, '/scans');
    await settle();
    expect(t.received).toEqual(['s1-r.jpg', 's2-l.jpg', 's2-r.jpg', 's1-l.jpg']);
    expect(t.notices).toEqual(['4 pages taken from the scan folder.']);
  });

  it('pairs booklet sides in arrival order across checks, a back turned as a back', async () => {
    const t = setup([[jpeg('s1.jpg')], [jpeg('s2.jpg'), jpeg('s3.jpg')], [jpeg('s4.jpg')]], true);
    t.deps.pixels = {
      measure: async () => ({ width: 100, height: 200 }),
      cut: async (_f, half, name) => jpeg(`${name}@${half.turn}`),
    };
    watchFolder(t.deps, '/scans');
    await settle();
    expect(t.received).toEqual([]);
    await t.tick();
    await t.tick();
    expect(t.received).toEqual([
      's1-r.jpg@-90',
      's2-l.jpg@90',
      's2-r.jpg@90',
      's1-l.jpg@-90',
      's3-r.jpg@-90',
      's4-l.jpg@90',
      's4-r.jpg@90',
      's3-l.jpg@-90',
    ]);
    expect(t.notices).toEqual(['4 pages taken from the scan folder.', '4 pages taken from the scan folder.']);
  });

  it.each([
    ['the watch stops', (_t: ReturnType<typeof setup>, stop: () => void) => void stop()],
    ['booklet is switched off', async (t: ReturnType<typeof setup>) => void (await t.tick())],
  ])('hands over a front still waiting for its back when %s', async (_name, end) => {
    let booklet = true;
    const t = setup([[jpeg('s1.jpg')], [jpeg('plain.jpg')]], true);
    t.deps.booklet = () => booklet;
    const stop = watchFolder(t.deps, '/scans');
    await settle();
    expect(t.received).toEqual([]);
    booklet = false;
    await end(t, stop);
    await settle();
    expect(t.received.slice(0, 2)).toEqual(['s1-r.jpg', 's1-l.jpg']);
  });

  it('still delivers files taken by a check that was stopped while it ran, without scheduling another', async () => {
    const t = setup([]);
    let finish: (files: File[]) => void = () => {};
    t.take.mockImplementationOnce(() => new Promise<File[]>((r) => (finish = r)));
    const stop = watchFolder(t.deps, '/scans');
    stop();
    finish([jpeg('late.jpg')]);
    await settle();
    expect(t.received).toEqual(['late.jpg']);
    expect(t.clock.pending).toHaveLength(0);
    expect(t.notices).toEqual([]);
  });
});
