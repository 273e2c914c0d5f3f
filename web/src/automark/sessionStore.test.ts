import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import type { PaperTemplate } from './paperTemplate';
import { attach, harness, mark, name, row, serverError, settle, sources } from './testSession';

describe('papers with a template', () => {
  const onePage: PaperTemplate = { pageCount: 1, template: [null] };

  it('two papers read as one pupil are held back, then kept as unassigned after the others start', async () => {
    const h = harness({ activeSchool: () => null });
    name(h, { a1: 'a', b1: 'b', a2: 'a' });
    h.server.hold.upload = [];
    attach(h, 'A', [row('a'), row('b')], onePage);
    void h.store.addFiles('A', ['a1', 'b1', 'a2']);
    h.store.leave('A');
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
    h.store.leave('A');
    await settle();
    expect(h.store.view('A')!.groups.map((g) => g.studentId)).toEqual(['a']);
    h.store.assign('A', 'p1', null);
    await settle();
    const [group] = h.store.view('A')!.groups;
    expect([group!.studentId, group!.paper!.suggestedStudentId, h.store.view('A')!.readiness.get(group!.key)]).toEqual([
      null,
      null,
      'unassigned',
    ]);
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

describe('papers started outside the stack', () => {
  it('leave the Mark count once the roster shows them started; a re-marked paper that still reads marked stays to mark', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b', c1: 'c' });
    attach(h, 'A', [row('a'), row('b'), row('c')]);
    void h.store.addFiles('A', ['a1', 'b1', 'c1']);
    h.store.leave('A');
    await settle();
    const sent = () => h.store.session('A')!.sent.map((e) => [e.studentId, e.submissionId, e.draft]);
    expect(sent()).toEqual([
      ['a', 'sub-1', true],
      ['b', 'sub-2', true],
      ['c', 'sub-3', true],
    ]);
    const paper = (id: string, status: SubmissionStatus) => ({ paper: { id, status, source: 'images' } });
    // c's pages went onto a paper that reads marked from before: it is still to be marked from this stack.
    attach(h, 'A', [
      row('a', paper('sub-1', 'draft')),
      row('b', paper('sub-2', 'draft')),
      row('c', paper('sub-3', 'graded')),
    ]);
    expect(h.store.view('A')!.markCount).toBe(3);

    // The pupil list's Mark started a and b; the marker finished a before the roster was read again.
    attach(h, 'A', [
      row('a', paper('sub-1', 'graded')),
      row('b', paper('sub-2', 'waiting')),
      row('c', paper('sub-3', 'graded')),
    ]);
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
    h.server.failKeeps = serverError(
      "Couldn't reach the brightfold server. Check your internet connection and try again.",
    );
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
