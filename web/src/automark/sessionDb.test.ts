import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AutomarkDb, dbName, pagesStore, sessionsStore } from './sessionDb';
import { writeDelayMs } from './persistence';
import { file, harness, openDb, seed, storedPage as page, storedSession as record } from './testSession';

afterEach(() => vi.restoreAllMocks());

describe('restoring sessions', () => {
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
