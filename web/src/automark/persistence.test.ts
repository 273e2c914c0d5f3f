import { IDBDatabase as FakeDatabase, IDBObjectStore as FakeObjectStore } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pagesStore, sessionsStore } from './sessionDb';
import type { PaperTemplate } from './paperTemplate';
import { expiryMs, writeDelayMs } from './persistence';
import { file, openDb, persisted, seed, settle, storedPage as page, storedSession as record } from './testSession';

afterEach(() => vi.restoreAllMocks());

describe('writing sessions', () => {
  it('writes added pages at once and other changes 700 ms after the last one, in one transaction that stores only new files', async () => {
    const { db } = await openDb();
    const h = persisted(db);
    await h.store.restore();
    const transactions = vi.spyOn(FakeDatabase.prototype, 'transaction');
    const puts = vi.spyOn(FakeObjectStore.prototype, 'put');
    const written = () => puts.mock.calls.map(([value]) => ('file' in (value as object) ? 'file' : 'record'));

    // New pages exist nowhere else, so they do not wait.
    void h.store.addFiles('A', [file('f1'), file('f2')]);
    await settle();
    expect(transactions.mock.calls.map(([stores, mode]) => [stores, mode])).toEqual([
      [[sessionsStore, pagesStore], 'readwrite'],
    ]);
    expect(written()).toEqual(['file', 'file', 'record']);

    transactions.mockClear();
    puts.mockClear();
    h.store.toggleRemark('A', 'a');
    await h.clock.advance(writeDelayMs - 100);
    h.store.toggleRemark('A', 'b');
    await h.clock.advance(writeDelayMs - 1);
    expect(transactions).not.toHaveBeenCalled();
    await h.clock.advance(1);
    await settle();
    expect(transactions).toHaveBeenCalledTimes(1);
    expect(written()).toEqual(['record']);

    puts.mockClear();
    void h.store.addFiles('A', [file('f3')]);
    await settle();
    expect(written()).toEqual(['file', 'record']);

    h.store.removePage('A', 'p1');
    await h.clock.advance(writeDelayMs);
    await settle();
    expect([...(await db.readFiles('A')).keys()].sort()).toEqual(['p2', 'p3']);
    expect((await db.readSessions())[0]).toMatchObject({
      assessmentId: 'A',
      remark: ['a', 'b'],
      pages: [{ id: 'p2', url: null }, { id: 'p3' }],
    });
  });

  it('forgets a session on disk once it has neither pages nor sent papers', async () => {
    const { db } = await openDb();
    const h = persisted(db);
    await h.store.restore();
    void h.store.addFiles('A', [file('f1')]);
    await h.clock.advance(writeDelayMs);
    await settle();
    h.store.clearStack('A');
    await h.clock.advance(writeDelayMs);
    await settle();
    expect(await db.readSessions()).toEqual([]);
    expect((await db.readFiles('A')).size).toBe(0);
  });
});

describe('restoring sessions', () => {
  it('drops sessions older than 336 hours and brings back the rest, announced when attached', async () => {
    const { db } = await openDb();
    const h = persisted(db);
    const now = h.clock.now();
    await seed(db, [
      [record('old', now - expiryMs - 1, [page('o1')]), ['o1']],
      [
        record('A', now - 24 * 3_600_000, [page('a1'), page('a2'), page('sample', 'https://x/s.jpg'), page('lost')]),
        ['a1', 'a2'],
      ],
    ]);
    await h.store.restore();

    expect(h.store.session('old')).toBeUndefined();
    expect((await db.readSessions()).map((r) => r.assessmentId)).toEqual(['A']);
    expect((await db.readFiles('old')).size).toBe(0);
    const restored = h.store.session('A')!;
    expect(restored.pages.map((p) => p.id)).toEqual(['a1', 'a2']);
    expect(restored.sent).toEqual([{ studentId: 's', submissionId: 'sub-9', pageIds: ['old'], urls: [], draft: true }]);
    expect(h.notices).toEqual([]);

    h.online.value = false;
    h.store.attach('A', { paper: null, rows: [], copies: [], name: 'Unit 3 test' });
    h.store.attach('A', { paper: null, rows: [], copies: [], name: 'Unit 3 test' });
    expect(h.notices).toEqual([
      {
        kind: 'info',
        message:
          'Picked up where you left off on Unit 3 test — 2 pages from last time, going up as each paper is ready.',
      },
    ]);
  });

  it('writes nothing before the restore, and keeps what is already in memory over the older copy', async () => {
    const { db } = await openDb();
    const h = persisted(db);
    await seed(db, [[record('A', h.clock.now() - 1000, [page('a1')]), ['a1']]]);
    h.online.value = false;

    void h.store.addFiles('A', [file('new')]);
    await h.clock.advance(writeDelayMs * 2);
    expect((await db.readSessions())[0]!.pages.map((p) => p.id)).toEqual(['a1']);

    await h.store.restore();
    expect(h.store.session('A')!.pages.map((p) => p.id)).toEqual(['p1']);
    await h.clock.advance(writeDelayMs);
    await settle();
    expect((await db.readSessions())[0]!.pages.map((p) => p.id)).toEqual(['p1']);
  });

  it("keeps the teacher's cuts of a restored stack when its template arrives, and drops them when the page count really changes", async () => {
    const { db } = await openDb();
    const h = persisted(db);
    const flagged = (id: string, start: boolean) => ({ ...page(id), start });
    await seed(db, [
      [
        record('A', h.clock.now() - 1000, [
          flagged('a1', true),
          flagged('a2', false),
          flagged('a3', false),
          flagged('b1', true),
        ]),
        ['a1', 'a2', 'a3', 'b1'],
      ],
    ]);
    await h.store.restore();
    h.online.value = false;
    const starts = () => h.store.session('A')!.pages.map((p) => p.start ?? null);
    const template = (pageCount: number): PaperTemplate => ({ pageCount, template: [] });

    h.store.attach('A', { paper: template(2), rows: [], copies: [], name: null });
    expect(starts()).toEqual([true, false, false, true]);
    h.store.attach('A', { paper: template(3), rows: [], copies: [], name: null });
    expect(starts()).toEqual([true, null, null, true]);
  });
});
