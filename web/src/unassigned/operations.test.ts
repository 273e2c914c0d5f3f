import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { BrightfoldApiError } from '../api/errors';
import type { Submission, SubmissionStatus, UnassignedPaper } from '../api/types';
import { keys } from '../domain/queryKeys';
import { testRow } from '../domain/testRows';
import { type StartedPaper, type UnassignedServer, unassignedOps } from './operations';
import type { Notice } from './rules';
import { kept } from './testPapers';

const school = 'sch_1';
const listKey = (copy = 'copy_a') => keys.unassigned(school, copy);
const ann = testRow({ first: 'Ann', last: 'Doe' });
const ben = testRow({ first: 'Ben', last: 'Eze' });
const cy = testRow({ first: 'Cy', last: 'Fox' });
const rows = [ann, ben, cy];

const serverError = (status: number, message: string) =>
  new BrightfoldApiError({ status, type: 'invalid_request', code: 'x', message });
const submission = (id: string, status: SubmissionStatus, studentId = ann.entry.studentId): Submission => ({
  id,
  assessmentId: 'a',
  studentId,
  status,
  updatedAt: '2026-03-02T10:00:00Z',
});

/** A server whose answers the test sets per paper; every call is recorded. */
class FakeServer implements UnassignedServer {
  calls: string[] = [];
  located = new Map<string, string | null | Error>();
  assigned = new Map<string, Submission | Error>();
  startError: Error | null = null;
  removeErrors = new Map<string, Error>();
  running = 0;
  mostAtOnce = 0;

  async assign(paperId: string, body: { studentId: string; unmarkedOnly?: true }) {
    this.calls.push(`assign ${paperId} ${body.studentId}${body.unmarkedOnly ? ' unmarkedOnly' : ''}`);
    const answer = this.assigned.get(paperId) ?? submission(`sub_${paperId}`, 'draft', body.studentId);
    if (answer instanceof Error) throw answer;
    return answer;
  }
  async startBatch(ids: string[]) {
    this.calls.push(`start ${ids.join(',')}`);
    if (this.startError) throw this.startError;
    return { items: ids };
  }
  async locate(paperId: string) {
    this.calls.push(`locate ${paperId}`);
    this.running += 1;
    this.mostAtOnce = Math.max(this.mostAtOnce, this.running);
    // Let the other workers run up to their own look-up before this one answers.
    await new Promise((r) => setTimeout(r, 0));
    this.running -= 1;
    const found = this.located.get(paperId) ?? null;
    if (found instanceof Error) throw found;
    return found;
  }
  async remove(paperId: string) {
    this.calls.push(`remove ${paperId}`);
    const error = this.removeErrors.get(paperId);
    if (error) throw error;
  }
}

function setUp(papers: UnassignedPaper[]) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(listKey(), papers);
  const server = new FakeServer();
  const notices: Notice[] = [];
  const started: StartedPaper[] = [];
  const ops = unassignedOps({
    client,
    schoolId: school,
    server,
    notify: (n) => notices.push(n),
    onStarted: (p) => started.push(p),
  });
  const listed = () => client.getQueryData<UnassignedPaper[]>(listKey())?.map((p) => p.id);
  /** Re-reads cancel reads under way before they invalidate, so they land a moment after the operation. */
  const invalidated = async (key: readonly unknown[]) => {
    await new Promise((r) => setTimeout(r, 0));
    return client.getQueryState(key)?.isInvalidated ?? false;
  };
  return { client, server, notices, started, ops, listed, invalidated };
}

describe('assigning a paper to a pupil', () => {
  const twoPages = kept('p1', {
    images: [
      { id: 'i2', url: 'u2', order: 2 },
      { id: 'i1', url: 'u1', order: 1 },
    ],
  });

  it.each<[string, (s: FakeServer) => void, string[], Notice, StartedPaper[]]>([
    [
      'without a paper: the new draft is started and the scan session records it',
      () => {},
      ['assign p1 Ann-Doe', 'start sub_p1'],
      { kind: 'success', message: "Marking Ann Doe's paper." },
      [{ studentId: 'Ann-Doe', submissionId: 'sub_p1', urls: ['u1', 'u2'] }],
    ],
    [
      'whose paper failed: it is started again with the new pages',
      (s) => s.assigned.set('p1', submission('sub_ann', 'failed')),
      ['assign p1 Ann-Doe', 'start sub_ann'],
      { kind: 'success', message: "Marking Ann Doe's paper." },
      [{ studentId: 'Ann-Doe', submissionId: 'sub_ann', urls: ['u1', 'u2'] }],
    ],
    [
      'whose paper is marked: the pages are added and nothing starts',
      (s) => s.assigned.set('p1', submission('sub_ann', 'graded')),
      ['assign p1 Ann-Doe'],
      { kind: 'info', message: "Added to Ann Doe's marked paper — re-mark it to include these pages." },
      [],
    ],
    [
      'whose paper is being marked: nothing starts either',
      (s) => s.assigned.set('p1', submission('sub_ann', 'grading')),
      ['assign p1 Ann-Doe'],
      { kind: 'info', message: "Added to Ann Doe's marked paper — re-mark it to include these pages." },
      [],
    ],
    [
      'when the start fails: the assignment stands as a draft',
      (s) => (s.startError = serverError(429, 'AI marking is at capacity.')),
      ['assign p1 Ann-Doe', 'start sub_p1'],
      { kind: 'error', message: "AI marking is at capacity. The pages were saved to the student's paper as a draft." },
      [],
    ],
  ])('%s', async (_, arrange, calls, notice, started) => {
    const t = setUp([twoPages, kept('p2')]);
    arrange(t.server);
    await t.ops.assign(twoPages, ann);
    expect(t.server.calls).toEqual(calls);
    expect(t.notices).toEqual([notice]);
    expect(t.started).toEqual(started);
    expect(t.listed()).toEqual(['p2']);
    expect(await t.invalidated(listKey())).toBe(true);
  });

  it('reads the list, the pupil’s copy’s papers and the paper’s live handle again', async () => {
    const t = setUp([kept('p1')]);
    t.server.assigned.set('p1', { ...submission('sub_ann', 'draft'), assessmentId: 'copy_b' });
    for (const key of [keys.submissions(school, 'copy_b'), keys.realtime(school, 'sub_ann')])
      t.client.setQueryData(key, {});
    await t.ops.assign(kept('p1'), ann);
    expect(await t.invalidated(keys.submissions(school, 'copy_b'))).toBe(true);
    expect(await t.invalidated(keys.realtime(school, 'sub_ann'))).toBe(true);
  });

  it.each([
    [
      'the server’s message',
      serverError(422, "That student isn't on this assessment's roster."),
      "That student isn't on this assessment's roster.",
    ],
    ['the fallback', new TypeError('Failed to fetch'), "Couldn't assign the paper."],
  ])('puts the paper back when the assignment fails, with %s', async (_, error, message) => {
    const t = setUp([kept('p1'), kept('p2')]);
    t.server.assigned.set('p1', error);
    await t.ops.assign(kept('p1'), ann);
    expect(t.listed()).toEqual(['p2', 'p1']);
    expect(t.notices).toEqual([{ kind: 'error', message }]);
    expect(t.server.calls).toEqual(['assign p1 Ann-Doe']);
    expect(await t.invalidated(listKey())).toBe(true);
  });

  it('a read of the list already under way cannot bring the paper back', async () => {
    const t = setUp([]);
    let answer!: (papers: UnassignedPaper[]) => void;
    const read = t.client.fetchQuery({
      queryKey: listKey(),
      queryFn: () => new Promise<UnassignedPaper[]>((r) => (answer = r)),
    });
    await Promise.resolve();
    const assigning = t.ops.assign(kept('p1'), ann);
    answer([kept('p1'), kept('p2')]);
    await read.catch(() => {});
    await assigning;
    expect(t.listed() ?? []).not.toContain('p1');
  });
});

describe('removing a paper', () => {
  it('takes it out and says so', async () => {
    const t = setUp([kept('p1'), kept('p2')]);
    await t.ops.remove(kept('p1'));
    expect(t.listed()).toEqual(['p2']);
    expect(t.notices).toEqual([{ kind: 'success', message: 'Paper removed.' }]);
    expect(await t.invalidated(listKey())).toBe(true);
  });

  it('puts back only the paper whose removal failed, not one removed meanwhile', async () => {
    const t = setUp([kept('p1'), kept('p2'), kept('p3')]);
    t.server.removeErrors.set('p1', serverError(403, "You don't have permission to do that."));
    await Promise.all([t.ops.remove(kept('p1')), t.ops.remove(kept('p2'))]);
    expect(t.listed()?.sort()).toEqual(['p1', 'p3']);
    expect(t.notices).toContainEqual({ kind: 'error', message: "You don't have permission to do that." });
  });

  it('says "Couldn\'t remove the paper." when the server gave no message', async () => {
    const t = setUp([kept('p1')]);
    t.server.removeErrors.set('p1', new TypeError('Failed to fetch'));
    await t.ops.remove(kept('p1'));
    expect(t.listed()).toEqual(['p1']);
    expect(t.notices).toEqual([{ kind: 'error', message: "Couldn't remove the paper." }]);
  });
});

describe('re-identifying papers', () => {
  const view = () => {
    const events: string[] = [];
    const suggested = new Map<string, string>();
    return {
      events,
      suggested,
      looking: (id: string, on: boolean) => events.push(`${on ? '+' : '-'}${id}`),
      suggest: (id: string, studentId: string) => suggested.set(id, studentId),
    };
  };

  it('of five: two found, one pupil already marked, one nobody and one pupil off the roster', async () => {
    const papers = ['p1', 'p2', 'p3', 'p4', 'p5'].map((id) => kept(id));
    const t = setUp(papers);
    t.server.located = new Map<string, string | null>([
      ['p1', ann.entry.studentId],
      ['p2', ben.entry.studentId],
      ['p3', cy.entry.studentId],
      ['p4', null],
      ['p5', 'stu_elsewhere'],
    ]);
    t.server.assigned.set('p3', serverError(409, 'That student already has a marked paper.'));
    const v = view();

    const tally = await t.ops.reidentify(papers, rows, v);

    expect(tally).toEqual({ found: 2, alreadyMarked: 1, nobody: 2, failed: 0 });
    expect(t.notices).toEqual([
      {
        kind: 'success',
        message:
          '2 papers found and marking · 1 student already has a marked paper — see "Looks like…" · 2 papers still nobody\'s.',
      },
    ]);
    expect(t.listed()).toEqual(['p3', 'p4', 'p5']);
    expect([...v.suggested]).toEqual([['p3', cy.entry.studentId]]);
    expect(t.server.calls.filter((c) => c.startsWith('assign')).sort()).toEqual([
      'assign p1 Ann-Doe unmarkedOnly',
      'assign p2 Ben-Eze unmarkedOnly',
      'assign p3 Cy-Fox unmarkedOnly',
    ]);
    expect(t.started.map((s) => s.submissionId).sort()).toEqual(['sub_p1', 'sub_p2']);
    expect(t.server.mostAtOnce).toBe(3);
    // Every paper is marked as being looked up first and unmarked once done.
    expect(v.events.slice(0, 5)).toEqual(['+p1', '+p2', '+p3', '+p4', '+p5']);
    expect(v.events.slice(5).sort()).toEqual(['-p1', '-p2', '-p3', '-p4', '-p5']);
  });

  it('counts a found paper whose start failed as found, without a notice of its own', async () => {
    const t = setUp([kept('p1')]);
    t.server.located.set('p1', ann.entry.studentId);
    t.server.startError = serverError(429, 'AI marking is at capacity.');
    await t.ops.reidentify([kept('p1')], rows, view());
    expect(t.notices).toEqual([{ kind: 'success', message: '1 paper found and marking.' }]);
    expect(t.listed()).toEqual([]);
  });

  it.each([
    [
      'with the first server message',
      [serverError(503, 'Name reading is down.'), serverError(503, 'Still down.')],
      "Couldn't read 2 papers. Name reading is down.",
    ],
    [
      'with the fallback when the connection failed',
      [new TypeError('Failed to fetch'), new TypeError('Failed to fetch')],
      "Couldn't read 2 papers. Check the connection and try again.",
    ],
  ])('reports failed look-ups in one error notice, %s, and leaves those papers listed', async (_, errors, message) => {
    const papers = [kept('p1'), kept('p2'), kept('p3')];
    const t = setUp(papers);
    t.server.located = new Map<string, string | null | Error>([
      ['p1', errors[0]!],
      ['p2', errors[1]!],
      ['p3', null],
    ]);
    await t.ops.reidentify(papers, rows, view());
    expect(t.notices).toEqual([
      { kind: 'info', message: "1 paper still nobody's." },
      { kind: 'error', message },
    ]);
    expect(t.listed()).toEqual(['p1', 'p2', 'p3']);
  });

  it('counts an assignment that never reached the server as failed, not as a marked paper', async () => {
    const t = setUp([kept('p1')]);
    t.server.located.set('p1', ann.entry.studentId);
    t.server.assigned.set('p1', new TypeError('Failed to fetch'));
    const v = view();
    await t.ops.reidentify([kept('p1')], rows, v);
    expect(t.notices).toEqual([
      { kind: 'error', message: "Couldn't read 1 paper. Check the connection and try again." },
    ]);
    expect(v.suggested.size).toBe(0);
    expect(t.listed()).toEqual(['p1']);
  });

  it('reads the lists of the copies involved and the papers of every copy on the roster again', async () => {
    const papers = [kept('p1', { assessmentId: 'copy_b' })];
    const t = setUp([]);
    const b = { ...ben, assessmentId: 'copy_b' };
    for (const key of [
      listKey('copy_b'),
      keys.submissions(school, 'a'),
      keys.submissions(school, 'copy_b'),
      listKey('copy_c'),
    ])
      t.client.setQueryData(key, []);
    await t.ops.reidentify(papers, [ann, b], view());
    const keysRead = [listKey('copy_b'), keys.submissions(school, 'a'), keys.submissions(school, 'copy_b')];
    expect(await Promise.all(keysRead.map(t.invalidated))).toEqual([true, true, true]);
    expect(await t.invalidated(listKey('copy_c'))).toBe(false);
  });

  it('does nothing for no papers', async () => {
    const t = setUp([]);
    const v = view();
    await t.ops.reidentify([], rows, v);
    expect([t.server.calls, t.notices, v.events]).toEqual([[], [], []]);
  });
});
