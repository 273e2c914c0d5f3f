import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { type Fingerprint, fingerprintLength } from './fingerprint';
import { type PageRecord, type ScanSession, emptySession } from './session';
import {
  AutomarkDb,
  type Sending,
  dbName,
  pagesStore,
  sessionFromRecord,
  sessionsStore,
  storedRecord,
  storedSessionSchema,
} from './sessionDb';
import { writeDelayMs } from './persistence';
import { answer, file, harness, openDb, seed, storedPage as page, storedSession as record } from './testSession';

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
        req.result
          .createObjectStore(pagesStore, { keyPath: 'id' })
          .put({ id: 'f1', assessmentId: 'A', file: file('f1') });
      };
      req.onsuccess = () => resolve(req.result);
    });
    v1.close();

    const { db } = await openDb(factory);
    expect(await db.readSessions()).toEqual([]);
    expect([...(await db.readFiles('A')).keys()]).toEqual(['f1']);
    await db.write({
      assessmentId: 'A',
      record: { assessmentId: 'A', savedAt: 1, pages: [], remark: [], deselected: [], sent: [] },
      files: new Map(),
    });
    expect((await db.readSessions()).map((r) => r.assessmentId)).toEqual(['A']);
  });

  it('a database that cannot be opened leaves the sessions in memory', async () => {
    const broken = {
      open: () => {
        throw new Error('denied');
      },
    } as unknown as IDBFactory;
    expect(await AutomarkDb.open(broken)).toBeNull();
    const h = harness({ db: AutomarkDb.open(broken) });
    await h.store.restore();
    void h.store.addFiles('A', ['s1']);
    await h.clock.advance(writeDelayMs);
    expect(h.store.session('A')!.pages).toHaveLength(1);
  });
});

describe('the record codec', () => {
  const fp = new Float64Array(fingerprintLength) as Fingerprint;
  const filePage = (id: string, extra: Partial<PageRecord> = {}): PageRecord => ({
    id,
    source: file(id),
    url: `blob:${id}`,
    identity: 'done',
    result: answer('a'),
    overrideStudentId: null,
    ...extra,
  });
  const urlPage = (id: string): PageRecord => ({
    id,
    source: `https://x/${id}.jpg`,
    url: `https://x/${id}.jpg`,
    identity: 'pending',
    result: null,
    overrideStudentId: null,
  });
  const sessionOf = (pages: PageRecord[], extra: Partial<ScanSession> = {}): ScanSession => ({
    ...emptySession(),
    pages,
    ...extra,
  });

  it.each<[string, PageRecord, Record<string, unknown>]>([
    [
      'a file page',
      filePage('f'),
      { id: 'f', url: null, identity: 'done', result: answer('a'), overrideStudentId: null },
    ],
    [
      'a sample page',
      urlPage('s'),
      { id: 's', url: 'https://x/s.jpg', identity: 'pending', result: null, overrideStudentId: null },
    ],
    [
      'a page with every optional field',
      filePage('f', {
        fingerprint: fp,
        ink: 0.12,
        start: false,
        pinned: true,
        uprightCheck: 2,
        overrideStudentId: 'b',
      }),
      {
        id: 'f',
        url: null,
        identity: 'done',
        result: answer('a'),
        overrideStudentId: 'b',
        fingerprint: fp,
        ink: 0.12,
        start: false,
        pinned: true,
        uprightCheck: 2,
      },
    ],
    [
      'a blank page, whose ink of 0 is kept',
      filePage('f', { fingerprint: fp, ink: 0 }),
      { id: 'f', url: null, identity: 'done', result: answer('a'), overrideStudentId: null, fingerprint: fp, ink: 0 },
    ],
    [
      'a pinned mark left without its flag, which is dropped',
      filePage('f', { pinned: true }),
      { id: 'f', url: null, identity: 'done', result: answer('a'), overrideStudentId: null },
    ],
    [
      'a page whose image could not be read',
      filePage('f', { fingerprint: null }),
      { id: 'f', url: null, identity: 'done', result: answer('a'), overrideStudentId: null, fingerprint: null },
    ],
  ])('writes %s with only the fields it has, in a record the schema takes', (_, page, stored) => {
    const record = storedRecord('A', sessionOf([page]), 5);
    expect(record.pages).toEqual([stored]);
    expect(storedSessionSchema.safeParse(record).success).toBe(true);
  });

  it('writes the sent list with the draft flag only on drafts, and the journal only when it holds sends', () => {
    const sent = [
      { studentId: 'a', submissionId: 'sub-1', urls: ['blob:x'], pageIds: ['x'], draft: true },
      { studentId: 'b', submissionId: 'sub-2', urls: [], pageIds: [], draft: false },
    ];
    const sending: Sending[] = [{ kind: 'keep', pageIds: ['f'], known: [] }];
    const s = sessionOf([], { sent, remark: new Set(['a']), deselected: new Set(['b']) });
    expect(storedRecord('A', s, 5)).toEqual({
      assessmentId: 'A',
      savedAt: 5,
      pages: [],
      remark: ['a'],
      deselected: ['b'],
      sent: [
        { studentId: 'a', submissionId: 'sub-1', pageIds: ['x'], draft: true },
        { studentId: 'b', submissionId: 'sub-2', pageIds: [] },
      ],
    });
    expect(storedRecord('A', s, 5, sending).sending).toEqual(sending);
  });

  it.each<[string, PageRecord[], string[], string[]]>([
    ['file pages come back with their files', [filePage('f1'), filePage('f2')], ['f1', 'f2'], ['f1', 'f2']],
    ['sample pages go when file pages exist', [urlPage('s1'), filePage('f1')], ['f1'], ['f1']],
    ['sample pages stay on their own', [urlPage('s1'), urlPage('s2')], [], ['s1', 's2']],
    ['a file page without its file is gone', [filePage('f1'), filePage('lost')], ['f1'], ['f1']],
  ])('reads back: %s', async (_, pages, stored, back) => {
    const files = new Map(stored.map((id) => [id, file(id)] as const));
    const record = storedRecord(
      'A',
      sessionOf(pages, {
        sent: [{ studentId: 'a', submissionId: 'sub-1', urls: ['blob:x'], pageIds: ['x'], draft: true }],
      }),
      5,
    );
    const restored = sessionFromRecord(record, files, (f) => `blob:new-${(f as Blob & { name: string }).name}`);
    expect(restored.pages.map((p) => p.id)).toEqual(back);
    for (const p of restored.pages) {
      if (files.has(p.id)) expect([p.source, p.url]).toEqual([files.get(p.id), `blob:new-${p.id}`]);
      else expect(p.url).toBe(p.source);
    }
    expect(restored.sent).toEqual([{ studentId: 'a', submissionId: 'sub-1', pageIds: ['x'], urls: [], draft: true }]);
  });

  it("reads the ink and a pinned flag back, and an older record without them as unmeasured and the teacher's", () => {
    const record = storedRecord(
      'A',
      sessionOf([filePage('f', { fingerprint: fp, ink: 0.2, start: true, pinned: true })]),
      5,
    );
    const older = storedRecord('A', sessionOf([filePage('g', { fingerprint: fp, start: true })]), 5);
    const back = (r: typeof record, id: string) =>
      sessionFromRecord(storedSessionSchema.parse(r), new Map([[id, file(id)]]), () => `blob:${id}`).pages[0]!;
    expect(back(record, 'f')).toMatchObject({ ink: 0.2, start: true, pinned: true });
    const old = back(older, 'g');
    expect([old.ink, old.start, old.pinned]).toEqual([undefined, true, undefined]);
  });

  it('keeps the teacher’s choices about set-aside pages, copies and page order across a restart', () => {
    const choices = { keepBlank: true, setAsideCopy: true, notACopy: true, placed: true } as const;
    const record = storedRecord('A', sessionOf([filePage('f', { ink: 0, ...choices }), filePage('g')]), 5);
    const [chosen, plain] = sessionFromRecord(
      storedSessionSchema.parse(record),
      new Map([
        ['f', file('f')],
        ['g', file('g')],
      ]),
      (f) => `blob:${f.size}`,
    ).pages;
    expect(chosen).toMatchObject(choices);
    expect(Object.keys(plain!).filter((k) => k in choices)).toEqual([]);
  });

  it('reads a fingerprint back as the array the segmentation takes', () => {
    const record = storedRecord('A', sessionOf([filePage('f', { fingerprint: fp })]), 5);
    record.pages[0]!.fingerprint = Array.from(fp) as unknown as Fingerprint;
    const [page] = sessionFromRecord(record, new Map([['f', file('f')]]), () => 'blob:f').pages;
    expect(page!.fingerprint).toBeInstanceOf(Float64Array);
    expect(page!.fingerprint).toHaveLength(fingerprintLength);
  });
});
