import { describe, expect, it } from 'vitest';
import { testTemplate } from './testPrints';
import { answer, attach, harness, name, row, settle, sources } from './testSession';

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

describe('the sent list', () => {
  it('a paper started elsewhere shows as started; Clear forgets started papers and keeps drafts', async () => {
    const h = harness();
    name(h, { a1: 'a' });
    attach(h, 'A', [row('a')]);
    void h.store.addFiles('A', [new Blob(['a'])]);
    h.store.leave('A');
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

describe('the teacher’s word on a paper', () => {
  it('"This is right" puts the teacher’s own flags around the paper, in place of pinned ones', async () => {
    const h = harness({ activeSchool: () => null });
    attach(h, 'A', [row('a')], { pageCount: 2, template: [null, null] });
    void h.store.addFiles('A', ['a1', 'a2', 'b1', 'b2', 'c1', 'c2']);
    await settle();
    // As pinning leaves them: soft flags the segmentation may lift.
    h.store.state.setState((state) => ({
      sessions: {
        A: {
          ...state.sessions.A!,
          pages: state.sessions.A!.pages.map((p, i) => ({ ...p, start: i % 2 === 0, pinned: true as const })),
        },
      },
    }));
    const [, second] = h.store.view('A')!.groups;
    h.store.confirmCut('A', second!.key);
    const flags = h.store.session('A')!.pages.map((p) => [p.start, 'pinned' in p]);
    expect(flags).toEqual([
      [true, true],
      [false, true],
      [true, false],
      [false, false],
      [true, false],
      [false, true],
    ]);
  });

  it('a set-aside copy comes back into the stack, and a blank one stays back once brought back', async () => {
    const h = harness({ activeSchool: () => null });
    attach(h, 'A', [row('a')], testTemplate(1));
    void h.store.addFiles('A', ['a1', 'b1']);
    await settle();
    const [first, second] = h.store.view('A')!.groups;
    h.store.setCopyAside('A', second!.key);
    expect(h.store.view('A')!.setAside.map((p) => p.source)).toEqual(['b1']);
    expect(h.store.view('A')!.groups.map((g) => g.key)).toEqual([first!.key]);
    h.store.bringBack('A', second!.pageIds[0]!);
    expect(h.store.view('A')!.setAside).toEqual([]);
    expect(h.store.view('A')!.groups).toHaveLength(2);
  });
});
