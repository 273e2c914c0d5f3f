import { afterEach, describe, expect, it, vi } from 'vitest';
import { holdMs } from './workInFlight';
import { type Harness, answer, file, openDb, persisted, row, serverError, settle } from './testSession';

afterEach(() => vi.restoreAllMocks());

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
