import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError } from '../api/errors';
import { SendJournal } from './sendJournal';
import type { PageRecord } from './session';
import type { Sending } from './sessionDb';
import type { ServerPaper } from './sessionServer';
import { holdMs } from './workInFlight';
import { type Harness, ManualClock, answer, file, openDb, persisted, row, serverError, settle } from './testSession';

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
    first.store.leave('A');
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
  ] as const)(
    '$kind, the server took it: $reached — the pages go up once',
    async ({ kind, reached, creates, appends, keeps }) => {
      const { server, session } = await crashWhileSending(kind, reached);
      expect([server.created.length, server.added.length, server.kept.length]).toEqual([creates, appends, keeps]);
      expect(session.pages).toEqual([]);
      if (kind === 'keep') expect(server.keptPapers.map((p) => p.images.length)).toEqual([2]);
      else {
        expect(server.held.map((p) => p.images)).toEqual([kind === 'images' ? 4 : 2]);
        expect(session.sent).toMatchObject([{ studentId: 'a', submissionId: server.held[0]!.id, draft: true }]);
      }
    },
  );

  it('holds the pages while the server cannot be asked, and asks again a minute later', async () => {
    const { db } = await openDb();
    const first = persisted(db);
    const { server } = first;
    server.names.set('f1', answer('a'));
    server.hold = { upload: [] };
    await first.store.restore();
    first.store.attach('A', { paper: null, rows: [row('a')], copies: ['copy-1'], name: 'Quiz' });
    void first.store.addFiles('A', [file('f1'), file('f2')]);
    first.store.leave('A');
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

describe('the send journal alone', () => {
  const pages = (...ids: string[]) =>
    ids.map((id): PageRecord => ({ id, source: id, url: id, identity: 'done', result: null, overrideStudentId: null }));
  const paperSend = (extra: Partial<Extract<Sending, { kind: 'paper' }>> = {}): Sending => ({
    kind: 'paper',
    pageIds: ['p1', 'p2'],
    studentId: 'a',
    workGroupId: null,
    copy: 'copy-1',
    target: null,
    known: ['sub-old'],
    imagesBefore: 0,
    ...extra,
  });
  const keepSend: Sending = { kind: 'keep', pageIds: ['p1', 'p2'], known: ['un-old'] };
  const unassigned = (id: string, images: number) => ({
    id,
    assessmentId: 'A',
    images: Array.from({ length: images }, (_, i) => ({ id: `${id}-${i}`, url: `/f/${i}`, order: i + 1 })),
    readName: null,
    readCode: null,
    suggestedStudentId: null,
    createdAt: '2026-03-02T10:00:00Z',
  });

  function journal(server: { papers?: ServerPaper[]; unassigned?: ReturnType<typeof unassigned>[]; fail?: Error }) {
    const clock = new ManualClock();
    const outcome: string[] = [];
    const j = new SendJournal({
      server: {
        papers: async () => {
          if (server.fail) throw server.fail;
          return server.papers ?? [];
        },
        unassigned: async () => {
          if (server.fail) throw server.fail;
          return server.unassigned ?? [];
        },
      },
      clock,
      persisted: async () => true,
      online: () => true,
      activeSchool: () => 'school-1',
      pages: () => pages('p1', 'p2', 'p3'),
      writeNow: async (id) => void outcome.push(`write:${id}`),
      scheduleWrite: (id) => outcome.push(`later:${id}`),
      sent: (_, studentId, submissionId, taken) =>
        outcome.push(`sent:${studentId}:${submissionId}:${taken.map((p) => p.id).join(',')}`),
      kept: (_, taken) => outcome.push(`kept:${taken.map((p) => p.id).join(',')}`),
      pump: () => {},
    });
    return { j, clock, outcome };
  }

  const paper = (id: string, owner: Partial<ServerPaper>, images: number): ServerPaper => ({
    id,
    studentId: null,
    workGroupId: null,
    images,
    ...owner,
  });

  it.each<[string, Sending, Parameters<typeof journal>[0], string | null]>([
    [
      'a new paper of the pupil',
      paperSend(),
      { papers: [paper('sub-old', { studentId: 'a' }, 3), paper('sub-7', { studentId: 'a' }, 2)] },
      'sent:a:sub-7:p1,p2',
    ],
    [
      'only papers that were there before',
      paperSend(),
      { papers: [paper('sub-old', { studentId: 'a' }, 3), paper('sub-8', { studentId: 'b' }, 2)] },
      null,
    ],
    [
      'a new paper of the work group',
      paperSend({ workGroupId: 'wg' }),
      { papers: [paper('sub-7', { studentId: 'a' }, 2), paper('sub-9', { workGroupId: 'wg' }, 2)] },
      'sent:a:sub-9:p1,p2',
    ],
    [
      'the pages added to the target',
      paperSend({ target: 'sub-old', imagesBefore: 3 }),
      { papers: [paper('sub-old', { studentId: 'a' }, 5)] },
      'sent:a:sub-old:p1,p2',
    ],
    [
      'the target without the pages',
      paperSend({ target: 'sub-old', imagesBefore: 3 }),
      { papers: [paper('sub-old', { studentId: 'a' }, 4)] },
      null,
    ],
    [
      'a new unassigned paper of the same size',
      keepSend,
      { unassigned: [unassigned('un-old', 2), unassigned('un-2', 2)] },
      'kept:p1,p2',
    ],
    ['a new unassigned paper of another size', keepSend, { unassigned: [unassigned('un-3', 1)] }, null],
  ])('settling when the server holds %s', async (_, send, server, taken) => {
    const { j, outcome } = journal(server);
    j.restore('A', [send], new Set(['p1']));
    expect([j.hasUnsettled(), j.holds('p2')]).toEqual([true, true]);
    await j.settle();
    expect(outcome).toEqual([...(taken ? [taken] : []), 'later:A']);
    expect([j.hasUnsettled(), j.holds('p2'), j.entries('A')]).toEqual([false, false, []]);
  });

  it('forgets sends read back from disk whose pages have all left the stack', () => {
    const { j } = journal({});
    j.restore('A', [paperSend({ pageIds: ['gone'] })], new Set(['p1']));
    expect([j.hasUnsettled(), j.entries('A')]).toEqual([false, []]);
  });

  it('writes a send down before it goes; a refusal forgets it, a lost answer keeps it until the server is asked', async () => {
    const { j, outcome } = journal({ papers: [] });
    const refused = await j.note('A', paperSend());
    expect([outcome, j.holds('p1')]).toEqual([['write:A'], true]);
    j.failed('A', refused, serverError('No.'));
    expect([j.holds('p1'), j.hasUnsettled(), outcome.at(-1)]).toEqual([false, false, 'later:A']);

    const lost = await j.note('A', paperSend());
    j.failed('A', lost, new BrightfoldApiError({ status: 0, type: 'network', code: 'offline', message: 'Offline.' }));
    expect([j.holds('p1'), j.hasUnsettled()]).toEqual([true, true]);
    await j.settle();
    expect(j.holds('p1')).toBe(false);

    const answered = await j.note('A', paperSend());
    j.done('A', answered);
    expect([j.holds('p1'), j.hasUnsettled()]).toEqual([false, false]);
  });

  it('asks again a minute after the server could not be asked', async () => {
    const server: Parameters<typeof journal>[0] = {
      fail: serverError('Down.'),
      papers: [paper('sub-7', { studentId: 'a' }, 2)],
    };
    const { j, clock, outcome } = journal(server);
    j.restore('A', [paperSend()], new Set(['p1']));
    await j.settle();
    expect(j.holds('p1')).toBe(true);
    delete server.fail;
    await clock.advance(holdMs - 1);
    await j.settle();
    expect(j.holds('p1')).toBe(true);
    await clock.advance(1);
    await j.settle();
    expect([j.holds('p1'), outcome]).toEqual([false, ['sent:a:sub-7:p1,p2', 'later:A']]);
  });
});
