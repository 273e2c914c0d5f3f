import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import type { Fingerprint } from './fingerprint';
import type { PaperTemplate } from './paperTemplate';
import { holdMs } from './sessionStore';
import { type Deferred, type Harness, answer, harness, waiting, row, serverError, settle, sources } from './testSession';

async function eventually(check: () => boolean, rounds = 200): Promise<void> {
  for (let i = 0; i < rounds && !check(); i++) await settle(1);
  expect(check()).toBe(true);
}

/** The Mark run, with time moving on while it waits for uploads and readings. */
async function mark(h: Harness, id: string): Promise<void> {
  let done = false;
  const run = h.store.markSelected(id).finally(() => {
    done = true;
  });
  while (!done) await h.clock.advance(500);
  await run;
}

const urls = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i + 1}`);

/** Every page read as nobody except those named here. */
function name(h: Harness, names: Record<string, string>) {
  for (const [source, student] of Object.entries(names)) h.server.names.set(source, answer(student));
}

const attach = (h: Harness, id: string, rows = [row('a'), row('b')], paper: PaperTemplate | null = null) =>
  h.store.attach(id, { paper, rows, copies: ['copy-1'], name: 'Unit test' });

describe('the session pump', () => {
  it('runs fingerprints, name reading, early uploads and auto-keep in that order', async () => {
    const h = harness();
    name(h, { c1: 'c' });
    h.online.value = false;
    void h.store.addFiles('C', ['c1']);
    void h.store.addFiles('D', ['d1']);
    h.online.value = true;
    h.store.pump();
    await eventually(() => h.store.session('D')!.pages[0]!.identity === 'done' && h.store.session('C')!.pages[0]!.identity === 'done');

    h.online.value = false;
    void h.store.addFiles('B', ['b1']);
    await settle();
    h.log.length = 0;
    h.online.value = true;
    const template: PaperTemplate = { pageCount: 1, template: [new Float64Array(816) as Fingerprint] };
    attach(h, 'A', [], template);
    void h.store.addFiles('A', ['a1']);
    attach(h, 'C', [row('c')]);
    attach(h, 'D', []);
    await settle();
    expect(h.log.slice(0, 4)).toEqual(['fingerprint:a1', 'prepare:b1', 'prepare:c1', 'prepare:d1']);
  });

  it('never has more than 2 fingerprints or 4 name readings in flight, over all sessions', async () => {
    const { calls: fingerprints, call: fingerprint } = waiting<Fingerprint | null>();
    const h = harness({ fingerprint });
    h.server.hold.identify = [];
    const template: PaperTemplate = { pageCount: 1, template: [new Float64Array(816) as Fingerprint] };
    attach(h, 'T1', [], template);
    attach(h, 'T2', [], template);
    void h.store.addFiles('T1', urls('t', 4));
    void h.store.addFiles('T2', urls('u', 4));
    void h.store.addFiles('N1', urls('n', 4));
    void h.store.addFiles('N2', urls('m', 4));
    await settle();
    expect([fingerprints.length, h.server.hold.identify.length]).toEqual([2, 4]);

    // Each finished piece of work lets exactly one more in, until all are done.
    let finished = 0;
    let most = { fingerprints: 0, readings: 0 };
    while (finished < 100) {
      const fp = fingerprints.find((d) => !('done' in d));
      const reading = h.server.hold.identify.find((d) => !('done' in d));
      if (!fp && !reading) break;
      for (const d of [fp, reading]) {
        if (!d) continue;
        Object.assign(d, { done: true });
        (d as Deferred<unknown>).resolve(null);
      }
      await settle();
      const open = (list: object[]) => list.filter((d) => !('done' in d)).length;
      most = { fingerprints: Math.max(most.fingerprints, open(fingerprints)), readings: Math.max(most.readings, open(h.server.hold.identify)) };
      finished++;
    }
    expect(most).toEqual({ fingerprints: 2, readings: 4 });
    expect(fingerprints).toHaveLength(8);
    // The eight pages without a template, and the eight first pages once their papers settled.
    expect(h.server.identified).toHaveLength(16);
  });
});

describe('name reading', () => {
  const withRegion: PaperTemplate = { pageCount: 1, template: [null], region: { x: 0.1, y: 0.05, width: 0.5, height: 0.1 } };

  it('reads only settled papers, with a crop of the name when the template knows where it is', async () => {
    const h = harness();
    attach(h, 'A', [], withRegion);
    h.scanning.add('A');
    void h.store.addFiles('A', ['s1', 's2', 's3']);
    await settle();
    // While the scan runs the last paper may still grow: its name waits.
    expect(h.server.identified).toEqual([
      { source: 's1', focus: true },
      { source: 's2', focus: true },
    ]);
    h.scanning.delete('A');
    h.store.pump();
    await settle();
    expect(h.server.identified.map((r) => r.source)).toEqual(['s1', 's2', 's3']);
  });

  it('without a template reads every page, without a crop', async () => {
    const h = harness();
    void h.store.addFiles('A', ['s1', 's2']);
    await settle();
    expect(h.server.identified).toEqual([
      { source: 's1', focus: false },
      { source: 's2', focus: false },
    ]);
  });

  it('shows one error per run of failures, again after asking to read failed pages', async () => {
    const h = harness();
    h.server.names.set('s1', serverError('Reader is busy.'));
    h.server.names.set('s2', new Error('socket'));
    void h.store.addFiles('A', ['s1', 's2']);
    await settle();
    expect(h.store.session('A')!.pages.map((p) => p.identity)).toEqual(['failed', 'failed']);
    expect(h.notices).toEqual([{ kind: 'error', message: 'Reader is busy.' }]);

    h.server.names.delete('s1');
    h.store.retryFailed('A');
    await settle();
    expect(h.notices.at(-1)).toEqual({ kind: 'error', message: "Couldn't identify this page." });
    expect(h.store.session('A')!.pages.map((p) => p.identity)).toEqual(['done', 'failed']);
  });

  it('offline failures stay wanted and silent, and are read when the connection returns', async () => {
    const h = harness();
    h.server.hold.identify = [];
    void h.store.addFiles('A', ['s1']);
    await settle();
    h.online.value = false;
    h.server.names.set('s1', serverError('offline'));
    h.server.hold.identify[0]!.resolve();
    await settle();
    expect(h.store.session('A')!.pages[0]!.identity).toBe('pending');
    expect(h.notices).toEqual([]);

    h.server.names.set('s1', answer('a'));
    h.server.hold = {};
    h.online.value = true;
    h.store.pump();
    await settle();
    expect(h.store.session('A')!.pages[0]).toMatchObject({ identity: 'done', result: { studentId: 'a' } });
  });
});

describe('early uploads', () => {
  it('upload each finished paper; a failure holds the pupil for a minute, silently', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    h.server.failUploads.set('b', serverError('Disk full.'));
    attach(h, 'A');
    void h.store.addFiles('A', ['a1', 'a2', 'b1']);
    await settle();
    expect(h.server.created.map((c) => ('studentId' in c ? c.studentId : null))).toEqual(['a', 'b']);
    expect(sources(h.store.session('A')!.pages)).toEqual(['b1']);
    expect(h.store.session('A')!.sent).toMatchObject([{ studentId: 'a', submissionId: 'sub-1', pageIds: ['p1', 'p2'], draft: true }]);
    expect(h.notices).toEqual([]);

    h.store.pump();
    await settle();
    expect(h.server.created).toHaveLength(2);
    h.server.failUploads.clear();
    await h.clock.advance(holdMs);
    expect(h.server.created).toHaveLength(3);
    expect(h.store.session('A')!.pages).toEqual([]);
  });
});

describe('the upload guard', () => {
  it('refuses to change a paper that is going up, and lets other papers change', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    h.server.hold.upload = [];
    attach(h, 'A', [row('a')]);
    void h.store.addFiles('A', ['a1', 'a2', 'b1', 'b2']);
    await settle();
    expect(h.server.hold.upload).toHaveLength(1);

    const before = h.store.session('A')!.pages;
    h.store.movePage('A', { pageId: 'p2', toKey: 'b', index: 0 });
    h.store.removePage('A', 'p1');
    expect(h.store.session('A')!.pages).toBe(before);
    expect(h.notices.map((n) => n.message)).toEqual([
      'That paper is uploading — try again in a moment.',
      'That paper is uploading — try again in a moment.',
    ]);

    h.store.removePage('A', 'p4');
    expect(sources(h.store.session('A')!.pages)).toEqual(['a1', 'a2', 'b1']);

    h.server.hold.upload[0]!.resolve();
    await settle();
    h.store.movePage('A', { pageId: 'p3', toKey: 'b', index: 0 });
    expect(h.notices).toHaveLength(2);
  });
});

describe('the Mark run', () => {
  it('uploads what is ready, reports each failed paper, and starts the rest in one request', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    h.server.failUploads.set('a', serverError('Busy.'));
    h.server.failUploads.set('b', serverError('Disk full.'));
    attach(h, 'A');
    void h.store.addFiles('A', ['a1', 'b1']);
    await settle();
    h.server.failUploads.delete('a');
    const phases: string[] = [];
    h.store.subscribe((state) => {
      const phase = state.sessions.A?.markAllPhase;
      if (phase && phase !== phases.at(-1)) phases.push(phase);
    });

    await mark(h, 'A');
    expect(phases).toEqual(['uploading', 'starting', 'idle']);
    expect(h.notices).toEqual([
      { kind: 'error', message: "B's paper couldn't be uploaded. Disk full. Select it again to retry." },
      { kind: 'success', message: 'Marking started for 1 student.' },
    ]);
    expect(h.server.started).toEqual([['sub-1']]);
    expect(h.store.session('A')!.sent).toMatchObject([{ studentId: 'a', draft: false }]);
    expect(h.store.session('A')!.markAllPhase).toBe('idle');
    expect(h.rereads).toContain('live:sub-1');
  });

  it.each([
    ['a server refusal', serverError('Marking is paused.'), 'Marking is paused. Uploaded papers were saved as drafts.'],
    ['any other failure', new Error('boom'), "Couldn't start marking. Uploaded papers were saved as drafts."],
  ])('a failed start after uploads (%s) keeps the drafts', async (_, failure, message) => {
    const h = harness();
    name(h, { a1: 'a' });
    h.server.failUploads.set('a', serverError('later'));
    attach(h, 'A');
    void h.store.addFiles('A', ['a1']);
    await settle();
    h.server.failUploads.clear();
    h.server.failStart = failure;
    await mark(h, 'A');
    expect(h.notices.at(-1)).toEqual({ kind: 'error', message });
    expect(h.store.session('A')!.sent).toMatchObject([{ studentId: 'a', draft: true }]);
    expect(h.store.view('A')!.markCount).toBe(1);
  });

  it('with only unassigned pages says there is nothing to mark and keeps them', async () => {
    const h = harness({ activeSchool: () => null });
    attach(h, 'A');
    void h.store.addFiles('A', ['x1', 'x2']);
    await settle();
    await mark(h, 'A');
    expect(h.notices).toEqual([{ kind: 'error', message: 'Nothing to mark — assign the unassigned papers first.' }]);
    expect(sources(h.store.session('A')!.pages)).toEqual(['x1', 'x2']);
    expect(h.server.kept).toEqual([]);
  });

  it('keeps a 45-page unassigned group in requests of 20, 20 and 5 pages after starting', async () => {
    const h = harness({ activeSchool: () => null });
    name(h, { a1: 'a' });
    h.server.names.set('x1', answer(null, { confidence: 0.3, extractedName: ' Sam ', extractedCode: '' }));
    attach(h, 'A', [row('a')]);
    void h.store.addFiles('A', [...urls('x', 45), 'a1']);
    await eventually(() => h.server.created.length === 1);
    await mark(h, 'A');
    expect(h.server.kept.map((k) => k.images.length)).toEqual([20, 20, 5]);
    expect(h.server.kept[0]).toMatchObject({ assessmentId: 'A', readName: 'Sam', readCode: null, suggestedStudentId: null });
    expect(h.notices.map((n) => n.message)).toEqual([
      'Marking started for 1 student.',
      '1 unassigned paper kept for later — assign it under Unassigned papers.',
    ]);
    expect(h.store.session('A')!.pages).toEqual([]);
    expect(h.store.session('A')!.keeping).toEqual([]);
  });
});

describe('what Mark counts is what it sends', () => {
  const threePages: PaperTemplate = { pageCount: 3, template: [null, null, null] };
  it.each([
    ['a pupil the roster does not hold goes to the unassigned papers', null, ['a1', 'z1'], 1, ['z1']],
    ['a paper a page short waits in the stack to be checked', threePages, ['a1', 'a2', 'a3', 'b1'], 0, []],
  ] as const)('%s', async (_, paper, files, keptPapers, kept) => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b', z1: 'z' });
    attach(h, 'A', [row('a'), row('b')], paper);
    void h.store.addFiles('A', [...files]);
    await eventually(() => h.server.created.length === 1);
    await settle();
    expect(h.store.view('A')!.markCount).toBe(1);
    await mark(h, 'A');
    expect(h.server.created.map((c) => ('studentId' in c ? c.studentId : null))).toEqual(['a']);
    expect(h.server.started).toEqual([['sub-1']]);
    expect(h.server.kept).toHaveLength(keptPapers);
    expect(h.server.kept.flatMap((k) => k.images.map((i) => ('url' in i ? i.url : '')))).toEqual(kept);
    expect(h.notices[0]).toEqual({ kind: 'success', message: 'Marking started for 1 student.' });
  });

  it('a paper of the wrong length goes up with Mark once the teacher gives it to the pupil', async () => {
    const h = harness();
    name(h, { b1: 'b' });
    attach(h, 'A', [row('b')], threePages);
    void h.store.addFiles('A', ['b1', 'b2']);
    await settle();
    expect(h.store.view('A')!.readiness.get('paper-p1')).toBe('checking');
    h.store.assign('A', 'p1', 'b');
    await settle();
    expect(h.server.created).toEqual([]);
    expect(h.store.view('A')!.markCount).toBe(1);
    await mark(h, 'A');
    expect(h.server.created.map((c) => c.images.length)).toEqual([2]);
  });

  it('when every upload fails it says so, and not that papers need assigning', async () => {
    const h = harness();
    name(h, { a1: 'a' });
    h.server.failUploads.set('a', serverError('Disk full.'));
    attach(h, 'A', [row('a')]);
    void h.store.addFiles('A', ['a1']);
    await settle();
    h.notices.length = 0;
    await mark(h, 'A');
    expect(h.notices).toEqual([{ kind: 'error', message: "A's paper couldn't be uploaded. Disk full. Select it again to retry." }]);
  });
});

describe('a group cover page', () => {
  it('naming pupils who are in no group is filed as nobody’s own paper, and as the group’s once they are one', async () => {
    const h = harness();
    h.server.names.set('cover', answer('a', { proposedMembers: ['a', 'b'] }));
    attach(h, 'A', [row('a'), row('b')]);
    void h.store.addFiles('A', ['cover', 'work']);
    await settle();
    expect(h.server.created).toEqual([]);
    expect(h.server.kept).toEqual([]);
    expect(h.store.view('A')!.groups.map((g) => [g.studentId, g.pageIds])).toEqual([[null, ['p1', 'p2']]]);

    attach(h, 'A', [row('a', { name: 'Team', workGroupId: 'wg', memberIds: ['a', 'b'] })]);
    await eventually(() => h.server.created.length === 1);
    expect(h.server.created[0]).toMatchObject({ workGroupId: 'wg' });
    expect(h.server.created[0]!.images).toHaveLength(2);
  });
});

describe('auto-keep', () => {
  it('keeps small unassigned groups, never ones over 20 pages, and says once that it will try again', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    h.server.failKeeps = serverError('Storage is down.');
    attach(h, 'A', [row('a')]);
    attach(h, 'B', [row('b')]);
    void h.store.addFiles('A', [...urls('x', 3), 'a1']);
    void h.store.addFiles('B', [...urls('y', 21), 'b1']);
    await eventually(() => h.server.kept.length === 1);
    await settle();
    expect(h.server.kept[0]!.images).toHaveLength(3);
    const failure = "1 unassigned paper couldn't be kept online — it's still here on this device. Storage is down. Trying again in a minute.";
    expect(h.notices).toEqual([{ kind: 'error', message: failure }]);

    await h.clock.advance(holdMs);
    expect(h.server.kept).toHaveLength(2);
    expect(h.notices).toHaveLength(1);

    h.server.failKeeps = null;
    await h.clock.advance(holdMs);
    expect(h.store.session('A')!.pages).toEqual([]);
    expect(sources(h.store.session('B')!.pages)).toEqual(urls('y', 21));
    expect(h.server.kept).toHaveLength(3);
  });
});

describe('papers with a template', () => {
  const onePage: PaperTemplate = { pageCount: 1, template: [null] };

  it('two papers read as one pupil are held back, then kept as unassigned after the others start', async () => {
    const h = harness({ activeSchool: () => null });
    name(h, { a1: 'a', b1: 'b', a2: 'a' });
    h.server.hold.upload = [];
    attach(h, 'A', [row('a'), row('b')], onePage);
    void h.store.addFiles('A', ['a1', 'b1', 'a2']);
    await settle();
    expect(h.server.created.map((c) => ('studentId' in c ? c.studentId : null))).toEqual(['b']);
    expect([...h.store.view('A')!.readiness.values()]).toEqual(['duplicate', 'ready', 'duplicate']);
    h.server.hold.upload[0]!.resolve();
    h.server.hold = {};
    await mark(h, 'A');
    expect(h.server.started).toEqual([['sub-1']]);
    expect(h.server.kept.map((k) => [k.images.map((i) => ('url' in i ? i.url : '')), k.suggestedStudentId])).toEqual([
      [['a1'], 'a'],
      [['a2'], 'a'],
    ]);
    expect(h.notices.at(-1)!.message).toBe('2 unassigned papers kept for later — assign them under Unassigned papers.');
  });

  it('taking the name off a paper read as a pupil leaves it nobody’s, with the name as read', async () => {
    const h = harness({ activeSchool: () => null });
    name(h, { a1: 'a' });
    h.store.toggleSelect('A', 'a');
    attach(h, 'A', [row('a')], onePage);
    void h.store.addFiles('A', ['a1']);
    await settle();
    expect(h.store.view('A')!.groups.map((g) => g.studentId)).toEqual(['a']);
    h.store.assign('A', 'p1', null);
    await settle();
    const [group] = h.store.view('A')!.groups;
    expect([group!.studentId, group!.paper!.suggestedStudentId, h.store.view('A')!.readiness.get(group!.key)]).toEqual([null, null, 'unassigned']);
    expect(h.store.session('A')!.pages[0]!.result).toMatchObject({ studentId: null, extractedName: 'Name of a' });
  });

  it('a deselected pupil is neither uploaded nor started; re-marking adds the pages to the pupil’s scanned paper', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    const marked = row('b', { paper: { id: 'graded-b', status: 'graded', source: 'images' } });
    h.store.toggleSelect('A', 'a');
    h.store.toggleRemark('A', 'b');
    attach(h, 'A', [row('a'), marked], onePage);
    void h.store.addFiles('A', ['a1', 'b1']);
    await settle();
    expect(h.server.created).toEqual([]);
    await mark(h, 'A');
    expect(h.server.added.map((a) => a.id)).toEqual(['graded-b']);
    expect(h.server.started).toEqual([['graded-b']]);
    expect(sources(h.store.session('A')!.pages)).toEqual(['a1']);
    expect(h.store.session('A')!.remark.size).toBe(0);
  });
});

describe('the stack', () => {
  it('sample pages leave when the first real page arrives', async () => {
    const h = harness();
    h.online.value = false;
    void h.store.addFiles('A', ['https://demo/page_01.jpg']);
    void h.store.addFiles('A', [new Blob(['x'])]);
    expect(sources(h.store.session('A')!.pages)).toEqual(['file']);
  });

  it('says what the stack is doing', async () => {
    const h = harness({ activeSchool: () => null });
    const template: PaperTemplate = { pageCount: 1, template: [null] };
    expect(h.store.view('A')).toBeUndefined();
    h.online.value = false;
    h.scanning.add('A');
    attach(h, 'A', [], template);
    void h.store.addFiles('A', ['s1', 's2']);
    expect(h.store.view('A')!.stage).toBe('scanning');
    h.scanning.delete('A');
    h.store.pump();
    await settle();
    expect(h.store.view('A')!.stage).toBe('reading');
    h.online.value = true;
    h.store.pump();
    await settle();
    expect(h.store.view('A')!.stage).toBe('ready');
    // A screen selects the view: it must stay the same object until something changes.
    const shown = h.store.view('A');
    expect(h.store.view('A')).toBe(shown);
    h.store.clearStack('A');
    expect(h.store.view('A')!.stage).toBe('empty');
  });
});

describe('pages turned upright as they arrive', () => {
  it('keeps batches in arrival order, marks checked pages, and drops a batch still turning when the stack is cleared', async () => {
    const { calls: turning, call: upright } = waiting<Blob | null>();
    const h = harness({ upright });
    h.online.value = false;
    const one = h.store.addFiles('A', [new Blob(['1'])]);
    const two = h.store.addFiles('A', [new Blob(['2']), 'https://sample']);
    expect(h.store.view('A')).toBeUndefined();
    await settle();
    turning[0]!.reject(new Error('no host'));
    await one;
    expect(h.store.session('A')!.pages.map((p) => p.uprightCheck)).toEqual([undefined]);
    await settle();
    turning[1]!.resolve(null);
    await two;
    expect(h.store.session('A')!.pages.map((p) => p.uprightCheck)).toEqual([undefined, 2]);

    const three = h.store.addFiles('A', [new Blob(['3'])]);
    await settle();
    expect(h.store.view('A')!.stage).toBe('scanning');
    h.store.clearStack('A');
    turning[2]!.resolve(null);
    await three;
    expect(h.store.session('A')!.pages).toEqual([]);
  });
});

describe('the sent list', () => {
  it('a paper started elsewhere shows as started; Clear forgets started papers and keeps drafts', async () => {
    const h = harness();
    name(h, { a1: 'a' });
    attach(h, 'A', [row('a')]);
    void h.store.addFiles('A', [new Blob(['a'])]);
    h.server.names.set('file', answer('a'));
    await settle();
    h.store.recordStarted('A', { studentId: 'b', submissionId: 'sub-b', urls: ['https://x/b1.jpg'] });
    expect(h.store.session('A')!.sent.map((e) => [e.studentId, e.draft])).toEqual([
      ['a', true],
      ['b', false],
    ]);
    expect(h.store.view('A')!.markCount).toBe(1);
    h.store.clearSent('A');
    expect(h.store.session('A')!.sent.map((e) => e.studentId)).toEqual(['a']);
    expect(h.revoked).toEqual(['https://x/b1.jpg']);
  });
});

describe('papers started outside the stack', () => {
  it('leave the Mark count once the roster shows them started; a re-marked paper that still reads marked stays to mark', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b', c1: 'c' });
    attach(h, 'A', [row('a'), row('b'), row('c')]);
    void h.store.addFiles('A', ['a1', 'b1', 'c1']);
    await settle();
    const sent = () => h.store.session('A')!.sent.map((e) => [e.studentId, e.submissionId, e.draft]);
    expect(sent()).toEqual([
      ['a', 'sub-1', true],
      ['b', 'sub-2', true],
      ['c', 'sub-3', true],
    ]);
    const paper = (id: string, status: SubmissionStatus) => ({ paper: { id, status, source: 'images' } });
    // c's pages went onto a paper that reads marked from before: it is still to be marked from this stack.
    attach(h, 'A', [row('a', paper('sub-1', 'draft')), row('b', paper('sub-2', 'draft')), row('c', paper('sub-3', 'graded'))]);
    expect(h.store.view('A')!.markCount).toBe(3);

    // The pupil list's Mark started a and b; the marker finished a before the roster was read again.
    attach(h, 'A', [row('a', paper('sub-1', 'graded')), row('b', paper('sub-2', 'waiting')), row('c', paper('sub-3', 'graded'))]);
    expect(sent()).toEqual([
      ['a', 'sub-1', false],
      ['b', 'sub-2', false],
      ['c', 'sub-3', true],
    ]);
    expect(h.store.view('A')!.markCount).toBe(1);
    await mark(h, 'A');
    expect(h.server.started).toEqual([['sub-3']]);
  });
});

describe('starting the stack again', () => {
  it('leaves the stack untouched when its unassigned papers cannot be kept, and clears it once they are', async () => {
    const h = harness({ activeSchool: () => null });
    name(h, { a1: 'a' });
    attach(h, 'A', [row('a')]);
    h.server.failKeeps = serverError("Couldn't reach the brightfold server. Check your internet connection and try again.");
    void h.store.addFiles('A', ['x1', 'x2', 'a1']);
    await settle();
    const notices = h.notices.length;
    expect(await h.store.startAgain('A')).toBe(
      "1 unassigned paper couldn't be kept online — it's still here on this device. Couldn't reach the brightfold server. Check your internet connection and try again. The stack wasn't cleared.",
    );
    // The dialog that asked shows why; no notice repeats it.
    expect(h.notices.slice(notices)).toEqual([]);
    expect(sources(h.store.session('A')!.pages)).toEqual(['x1', 'x2']);

    h.server.failKeeps = null;
    expect(await h.store.startAgain('A')).toBeNull();
    expect(h.store.session('A')!.pages).toEqual([]);
    expect(h.server.kept.at(-1)!.images).toHaveLength(2);
  });
});

