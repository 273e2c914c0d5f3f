import { describe, expect, it } from 'vitest';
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
