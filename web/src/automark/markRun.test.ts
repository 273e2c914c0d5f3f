import { describe, expect, it } from 'vitest';
import type { PaperTemplate } from './paperTemplate';
import {
  answer,
  attach,
  eventually,
  harness,
  mark,
  name,
  row,
  serverError,
  settle,
  sources,
  urls,
} from './testSession';

describe('the Mark run', () => {
  it('uploads what is ready, reports each failed paper, and starts the rest in one request', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    h.server.failUploads.set('a', serverError('Busy.'));
    h.server.failUploads.set('b', serverError('Disk full.'));
    attach(h, 'A');
    void h.store.addFiles('A', ['a1', 'b1']);
    h.store.leave('A');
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
    h.store.leave('A');
    await eventually(() => h.server.created.length === 1);
    await mark(h, 'A');
    expect(h.server.kept.map((k) => k.images.length)).toEqual([20, 20, 5]);
    expect(h.server.kept[0]).toMatchObject({
      assessmentId: 'A',
      readName: 'Sam',
      readCode: null,
      suggestedStudentId: null,
    });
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
    h.store.leave('A');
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
    expect(h.notices).toEqual([
      { kind: 'error', message: "A's paper couldn't be uploaded. Disk full. Select it again to retry." },
    ]);
  });
});
