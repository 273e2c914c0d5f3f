import { Blob as NodeBlob } from 'node:buffer';
import { IDBDatabase as FakeDatabase, IDBFactory, IDBObjectStore as FakeObjectStore } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AutomarkDb, type StoredSession, dbName, pagesStore, sessionsStore } from './sessionDb';
import type { PaperTemplate } from './paperTemplate';
import { expiryMs, holdMs, writeDelayMs } from './sessionStore';
import { type Harness, answer, harness, row, serverError, settle } from './testSession';

// jsdom's Blob does not survive IndexedDB's structured clone; Node's does.
const file = (name: string) => Object.assign(new NodeBlob([name], { type: 'image/jpeg' }), { name }) as unknown as Blob;

async function openDb(factory = new IDBFactory()) {
  const db = await AutomarkDb.open(factory);
  if (!db) throw new Error('no database');
  return { db, factory };
}

function persisted(db: AutomarkDb, extra = {}) {
  return harness({ db: Promise.resolve(db), ...extra });
}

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
    expect(transactions.mock.calls.map(([stores, mode]) => [stores, mode])).toEqual([[[sessionsStore, pagesStore], 'readwrite']]);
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
    expect((await db.readSessions())[0]).toMatchObject({ assessmentId: 'A', remark: ['a', 'b'], pages: [{ id: 'p2', url: null }, { id: 'p3' }] });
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
  const record = (assessmentId: string, savedAt: number, pages: StoredSession['pages']): StoredSession => ({
    assessmentId,
    savedAt,
    pages,
    remark: [],
    deselected: [],
    sent: [{ studentId: 's', submissionId: 'sub-9', pageIds: ['old'], draft: true }],
  });
  const page = (id: string, url: string | null = null): StoredSession['pages'][number] => ({
    id,
    url,
    identity: 'done',
    result: answer('a'),
    overrideStudentId: null,
  });

  async function seed(db: AutomarkDb, sessions: [StoredSession, string[]][]) {
    for (const [r, files] of sessions) {
      await db.write({ assessmentId: r.assessmentId, record: r, files: new Map(files.map((id) => [id, file(id)])) });
    }
  }

  it('drops sessions older than 336 hours and brings back the rest, announced when attached', async () => {
    const { db } = await openDb();
    const h = persisted(db);
    const now = h.clock.now();
    await seed(db, [
      [record('old', now - expiryMs - 1, [page('o1')]), ['o1']],
      [record('A', now - 24 * 3_600_000, [page('a1'), page('a2'), page('sample', 'https://x/s.jpg'), page('lost')]), ['a1', 'a2']],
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
      { kind: 'info', message: 'Picked up where you left off on Unit 3 test — 2 pages from last time, going up as each paper is ready.' },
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
    await seed(db, [[record('A', h.clock.now() - 1000, [flagged('a1', true), flagged('a2', false), flagged('a3', false), flagged('b1', true)]), ['a1', 'a2', 'a3', 'b1']]]);
    await h.store.restore();
    h.online.value = false;
    const starts = () => h.store.session('A')!.pages.map((p) => p.start ?? null);
    const template = (pageCount: number): PaperTemplate => ({ pageCount, template: [] });

    h.store.attach('A', { paper: template(2), rows: [], copies: [], name: null });
    expect(starts()).toEqual([true, false, false, true]);
    h.store.attach('A', { paper: template(3), rows: [], copies: [], name: null });
    expect(starts()).toEqual([true, null, null, true]);
  });

  it('skips a record that does not fit the layout', async () => {
    const { db, factory } = await openDb();
    await seed(db, [[record('A', Date.now(), [page('a1', 'https://x/a.jpg')]), []]]);
    const raw = await new Promise<IDBDatabase>((resolve) => {
      const req = factory.open(dbName);
      req.onsuccess = () => resolve(req.result);
    });
    await new Promise<void>((resolve) => {
      const tx = raw.transaction(sessionsStore, 'readwrite');
      tx.objectStore(sessionsStore).put({ assessmentId: 'B', savedAt: 'yesterday', pages: 7 });
      tx.oncomplete = () => resolve();
    });
    expect((await db.readSessions()).map((r) => r.assessmentId)).toEqual(['A']);
  });
});

describe('a crash while pages are going up', () => {
  // The first run's request is sent and the run ends before anything after it
  // is written (its clock never moves on, so no later write happens); a
  // second run on the same database and server then picks the stack up.
  async function crashWhileSending(kind: 'create' | 'images' | 'keep', reached: boolean) {
    const { db } = await openDb();
    const first = persisted(db);
    const { server } = first;
    if (kind === 'images') server.held.push({ id: 'sub-old', studentId: 'a', workGroupId: null, images: 2 });
    server.names.set('f1', kind === 'keep' ? answer(null, { extractedName: 'Smudge', confidence: 0.2 }) : answer('a'));
    server.hold = kind === 'keep' ? { keep: [] } : { upload: [] };
    await first.store.restore();
    const rows = [row('a', kind === 'images' ? { paper: { id: 'sub-old', status: 'draft', source: 'images' } } : {})];
    first.store.attach('A', { paper: null, rows, copies: ['copy-1'], name: 'Quiz' });
    void first.store.addFiles('A', [file('f1'), file('f2')]);
    await settle();
    const gate = (server.hold.upload ?? server.hold.keep)!;
    expect(gate).toHaveLength(1);
    // The server takes the pages (or the request never reaches it); this run is gone either way.
    if (reached) gate[0]!.resolve();
    await settle();

    server.hold = {};
    const second: Harness = persisted(db, { server });
    await second.store.restore();
    second.store.attach('A', { paper: null, rows, copies: ['copy-1'], name: 'Quiz' });
    await settle();
    return { server, session: second.store.session('A')! };
  }

  it.each([
    { kind: 'create', reached: true, creates: 1, appends: 0, keeps: 0 },
    { kind: 'create', reached: false, creates: 2, appends: 0, keeps: 0 },
    { kind: 'images', reached: true, creates: 0, appends: 1, keeps: 0 },
    { kind: 'images', reached: false, creates: 0, appends: 2, keeps: 0 },
    { kind: 'keep', reached: true, creates: 0, appends: 0, keeps: 1 },
    { kind: 'keep', reached: false, creates: 0, appends: 0, keeps: 2 },
  ] as const)('$kind, the server took it: $reached — the pages go up once', async ({ kind, reached, creates, appends, keeps }) => {
    const { server, session } = await crashWhileSending(kind, reached);
    expect([server.created.length, server.added.length, server.kept.length]).toEqual([creates, appends, keeps]);
    expect(session.pages).toEqual([]);
    if (kind === 'keep') expect(server.keptPapers.map((p) => p.images.length)).toEqual([2]);
    else {
      expect(server.held.map((p) => p.images)).toEqual([kind === 'images' ? 4 : 2]);
      expect(session.sent).toMatchObject([{ studentId: 'a', submissionId: server.held[0]!.id, draft: true }]);
    }
  });

  it('holds the pages while the server cannot be asked, and asks again a minute later', async () => {
    const { db } = await openDb();
    const first = persisted(db);
    const { server } = first;
    server.names.set('f1', answer('a'));
    server.hold = { upload: [] };
    await first.store.restore();
    first.store.attach('A', { paper: null, rows: [row('a')], copies: ['copy-1'], name: 'Quiz' });
    void first.store.addFiles('A', [file('f1'), file('f2')]);
    await settle();
    server.hold.upload![0]!.resolve();
    await settle();

    server.hold = {};
    server.failReads = serverError('Down for a moment.');
    const second = persisted(db, { server });
    await second.store.restore();
    second.store.attach('A', { paper: null, rows: [row('a')], copies: ['copy-1'], name: 'Quiz' });
    await settle();
    expect(server.created).toHaveLength(1);
    expect(second.store.session('A')!.pages).toHaveLength(2);
    server.failReads = null;
    await second.clock.advance(holdMs);
    expect(server.created).toHaveLength(1);
    expect(second.store.session('A')!.pages).toEqual([]);
    expect(second.store.session('A')!.sent).toMatchObject([{ studentId: 'a', submissionId: 'sub-1' }]);
  });
});

describe('the database version', () => {
  it('upgrading from version 1 drops the old sessions and keeps the stored files', async () => {
    const factory = new IDBFactory();
    const v1 = await new Promise<IDBDatabase>((resolve) => {
      const req = factory.open(dbName, 1);
      req.onupgradeneeded = () => {
        req.result.createObjectStore(sessionsStore, { keyPath: 'id' }).put({ id: 'A', stack: ['x'] });
        req.result.createObjectStore(pagesStore, { keyPath: 'id' }).put({ id: 'f1', assessmentId: 'A', file: file('f1') });
      };
      req.onsuccess = () => resolve(req.result);
    });
    v1.close();

    const { db } = await openDb(factory);
    expect(await db.readSessions()).toEqual([]);
    expect([...(await db.readFiles('A')).keys()]).toEqual(['f1']);
    await db.write({ assessmentId: 'A', record: { assessmentId: 'A', savedAt: 1, pages: [], remark: [], deselected: [], sent: [] }, files: new Map() });
    expect((await db.readSessions()).map((r) => r.assessmentId)).toEqual(['A']);
  });

  it('a database that cannot be opened leaves the sessions in memory', async () => {
    const broken = { open: () => { throw new Error('denied'); } } as unknown as IDBFactory;
    expect(await AutomarkDb.open(broken)).toBeNull();
    const h = harness({ db: AutomarkDb.open(broken) });
    await h.store.restore();
    void h.store.addFiles('A', ['s1']);
    await h.clock.advance(writeDelayMs);
    expect(h.store.session('A')!.pages).toHaveLength(1);
  });
});

describe('the upright re-check after a restore', () => {
  it('turns what the host turns, keeps the turned file on disk, and reports the outcome', async () => {
    const { db } = await openDb();
    const turnedFile = file('f1-turned');
    const upright = vi.fn(async (f: Blob) => {
      const name = await f.text();
      if (name === 'f3') throw new Error('host gone');
      return name === 'f1' ? turnedFile : null;
    });
    const h = persisted(db, { upright });
    h.online.value = false;
    const stored = (id: string, uprightCheck?: number): StoredSession['pages'][number] => ({
      id,
      url: null,
      identity: 'done',
      result: answer('a'),
      overrideStudentId: null,
      ...(uprightCheck ? { uprightCheck } : {}),
    });
    const pages = [stored('f1'), stored('f2', 1), stored('f3'), stored('f4', 2)];
    await db.write({
      assessmentId: 'A',
      record: { assessmentId: 'A', savedAt: h.clock.now(), pages, remark: [], deselected: [], sent: [] },
      files: new Map(pages.map((p) => [p.id, file(p.id)])),
    });

    await h.store.restore();
    expect(upright).toHaveBeenCalledTimes(3);
    expect(h.notices.map((n) => n.message)).toEqual([
      'Checking 3 scanned pages are the right way up…',
      "Couldn't check 1 scanned page the right way up — it'll be checked next launch. Turned 1 upside down.",
    ]);
    const [f1, f2, f3, f4] = h.store.session('A')!.pages;
    expect(f1).toMatchObject({ source: turnedFile, uprightCheck: 2, identity: 'pending', result: null });
    expect(f2).toMatchObject({ uprightCheck: 2, identity: 'done' });
    expect(f3!.uprightCheck).toBeUndefined();
    expect(f4!.uprightCheck).toBe(2);

    await h.clock.advance(writeDelayMs);
    await settle();
    expect(await (await db.readFiles('A')).get('f1')!.text()).toBe('f1-turned');
  });

  it('turns at most 3 pages at a time and reports progress every 20 pages', async () => {
    const { db } = await openDb();
    let inFlight = 0;
    let most = 0;
    const upright = async () => {
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 0));
      inFlight--;
      return null;
    };
    const h = persisted(db, { upright });
    h.online.value = false;
    const ids = Array.from({ length: 21 }, (_, i) => `f${i}`);
    const pages = ids.map((id) => ({ id, url: null, identity: 'idle' as const, result: null, overrideStudentId: null }));
    await db.write({
      assessmentId: 'A',
      record: { assessmentId: 'A', savedAt: h.clock.now(), pages, remark: [], deselected: [], sent: [] },
      files: new Map(ids.map((id) => [id, file(id)])),
    });
    await h.store.restore();
    expect(most).toBe(3);
    expect(h.notices.map((n) => [n.kind, n.message])).toEqual([
      ['loading', 'Checking 21 scanned pages are the right way up…'],
      ['loading', 'Checking scanned pages are the right way up… 20/21'],
      ['success', 'All 21 scanned pages were already the right way up.'],
    ]);
  });
});
