import { describe, expect, it } from 'vitest';
import type { Fingerprint } from './fingerprint';
import type { PaperTemplate } from './paperTemplate';
import { type Harness, attach, harness, name, row, settle } from './testSession';
import { blankPage, pupilPage, testTemplate } from './testPrints';

/**
 * Sheets named by pupil letter and template page, `b2` being pupil b's third
 * page; a trailing `'` is another scan of the same sheet. Their fingerprints
 * come from the sheet's name.
 */
function printedHarness(extra: Parameters<typeof harness>[0] = {}) {
  const print = (sheet: string): Fingerprint | null => {
    const m = /^([a-z])(\d)('*)$/.exec(sheet);
    return m ? pupilPage(Number(m[2]), m[1]!.charCodeAt(0), { scan: m[3]!.length }) : null;
  };
  return harness({
    fingerprint: async (source) => {
      const sheet = String(source);
      if (sheet.startsWith('blank')) return { fingerprint: blankPage(sheet.length), ink: 0 };
      const fingerprint = print(sheet);
      return fingerprint && { fingerprint, ink: 0.1 };
    },
    ...extra,
  });
}

const sheets = (text: string) => text.split(' ');
const uploads = (h: Harness) =>
  h.server.created.map((c) => [
    'studentId' in c ? c.studentId : null,
    c.images.map((i) => ('url' in i ? i.url : '')).join(' '),
  ]);
const rows = [row('a'), row('b'), row('c')];
const firstPages = { a0: 'a', b0: 'b', c0: 'c', "a0'": 'a' };

async function scan(h: Harness, text: string) {
  void h.store.addFiles('A', sheets(text));
  await settle(40);
}

describe('a paper whose pages come in two loads', () => {
  it('with a template stays one paper, and the last paper goes up once the teacher leaves the stack', async () => {
    const h = printedHarness();
    name(h, firstPages);
    attach(h, 'A', rows, testTemplate(4));
    await scan(h, 'a0 a1 a2 a3 b0 b1');
    expect(uploads(h)).toEqual([]);
    await scan(h, 'b2 b3 c0 c1 c2 c3');
    expect(uploads(h)).toEqual([
      ['a', 'a0 a1 a2 a3'],
      ['b', 'b0 b1 b2 b3'],
    ]);
    // No scan runs, yet c's paper could still go on in another load.
    expect([h.store.view('A')!.held, h.store.view('A')!.stage]).toEqual([1, 'ready']);
    h.store.leave('A');
    await settle(40);
    expect(uploads(h).at(-1)).toEqual(['c', 'c0 c1 c2 c3']);
    expect(h.server.kept).toEqual([]);
  });

  it('without a template the next load joins the open pupil until the next pupil begins or the teacher says so', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b', c1: 'c' });
    attach(h, 'A', rows);
    await scan(h, 'a1 a2');
    expect(uploads(h)).toEqual([]);
    await scan(h, 'a3 b1');
    expect(uploads(h)).toEqual([['a', 'a1 a2 a3']]);
    await scan(h, 'b2 c1');
    expect(uploads(h)).toEqual([
      ['a', 'a1 a2 a3'],
      ['b', 'b1 b2'],
    ]);
    await h.store.startAgain('A');
    await settle(40);
    expect(uploads(h)).toEqual([
      ['a', 'a1 a2 a3'],
      ['b', 'b1 b2'],
      ['c', 'c1'],
    ]);
    expect(h.server.kept).toEqual([]);
  });

  it('starting the stack again first reads the paper that waited for another load, and keeps it', async () => {
    const h = printedHarness();
    name(h, firstPages);
    attach(h, 'A', rows, testTemplate(2));
    await scan(h, 'a0 a1 b0 b1 x0 x1');
    expect(h.server.kept).toEqual([]);
    expect(await h.store.startAgain('A')).toBeNull();
    expect(h.server.kept.map((k) => k.images.map((i) => ('url' in i ? i.url : '')).join(' '))).toEqual(['x0 x1']);
    expect(h.store.session('A')!.pages).toEqual([]);
  });

  it('new pages after Mark open the stack again', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    attach(h, 'A', rows);
    await scan(h, 'a1 a2');
    h.store.leave('A');
    await settle(40);
    expect(uploads(h)).toEqual([['a', 'a1 a2']]);
    await scan(h, 'b1 b2');
    expect(uploads(h)).toHaveLength(1);
    expect(h.store.session('A')!.complete).toBe(false);
  });
});

describe('blank pages', () => {
  it('the blank backs of a duplex scan are set aside, never uploaded, and one comes back when the teacher asks', async () => {
    const h = printedHarness();
    name(h, firstPages);
    attach(h, 'A', rows, testTemplate(2));
    await scan(h, 'a0 blank1 a1 blank22 b0 blank333 b1 blank4444 c0 blank5 c1 blank6');
    h.store.leave('A');
    await settle(40);
    expect(uploads(h)).toEqual([
      ['a', 'a0 a1'],
      ['b', 'b0 b1'],
      ['c', 'c0 c1'],
    ]);
    expect(h.server.kept).toEqual([]);
    const aside = h.store.view('A')!.setAside;
    expect(aside.map((p) => p.source)).toEqual(['blank1', 'blank22', 'blank333', 'blank4444', 'blank5', 'blank6']);

    h.store.bringBack('A', aside[0]!.id);
    expect(h.store.session('A')!.pages.find((p) => p.id === aside[0]!.id)!.keepBlank).toBe(true);
    expect(h.store.view('A')!.setAside).toHaveLength(5);
    expect(h.store.view('A')!.groups.flatMap((g) => g.pageIds)).toEqual([aside[0]!.id]);
  });
});

describe('pages in the paper’s order', () => {
  it('go up in template order even when the sheets were fed out of order', async () => {
    const h = printedHarness();
    name(h, firstPages);
    attach(h, 'A', rows, testTemplate(4));
    await scan(h, 'a0 a1 a3 a2 b0 b1 b2 b3');
    h.store.leave('A');
    await settle(40);
    expect(uploads(h)).toEqual([
      ['a', 'a0 a1 a2 a3'],
      ['b', 'b0 b1 b2 b3'],
    ]);
  });

  it('a page dropped onto another paper takes its template position, wherever it was let go', async () => {
    const h = printedHarness();
    name(h, firstPages);
    // The uploads wait, so the groups can be looked at before they leave the stack.
    h.server.hold.upload = [];
    attach(h, 'A', rows, testTemplate(3));
    await scan(h, 'a0 a2 b0 b1 b2 a1');
    const view = () => h.store.view('A')!;
    const idOf = (sheet: string) => view().session.pages.find((p) => p.source === sheet)!.id;
    const pagesOf = (key: string) =>
      view()
        .groups.find((g) => g.key === key)!
        .pageIds.map((id) => view().session.pages.find((p) => p.id === id)!.source);
    const paperA = `paper-${idOf('a0')}`;
    expect(pagesOf(paperA)).toEqual(['a0', 'a2']);
    h.store.movePage('A', { pageId: idOf('a1'), toKey: paperA, index: 0 });
    await settle(40);
    expect(pagesOf(paperA)).toEqual(['a0', 'a1', 'a2']);
  });

  it('a page the teacher drags within its paper stays where they put it', async () => {
    // Nobody's name is read and nothing is kept, so the papers stay to be looked at.
    const h = printedHarness({ activeSchool: () => null });
    attach(h, 'A', rows, testTemplate(3));
    await scan(h, 'a0 a1 a2 b0 b1 b2');
    const s = () => h.store.session('A')!;
    const idOf = (sheet: string) => s().pages.find((p) => p.source === sheet)!.id;
    const paperA = `paper-${idOf('a0')}`;
    h.store.movePage('A', { pageId: idOf('a2'), toKey: paperA, index: 1 });
    await settle(40);
    const group = h.store.view('A')!.groups.find((g) => g.key === paperA)!;
    expect(group.pageIds.map((id) => s().pages.find((p) => p.id === id)!.source)).toEqual(['a0', 'a2', 'a1']);
  });
});

describe('the same paper scanned twice', () => {
  const three: PaperTemplate = testTemplate(3);

  it('stays in the stack as two copies that need checking; neither goes up until the teacher keeps one', async () => {
    const h = printedHarness();
    name(h, firstPages);
    attach(h, 'A', rows, three);
    await scan(h, "b0 b1 b2 a0 a1 a2 a0' a1' a2' c0 c1 c2");
    h.store.leave('A');
    await settle(40);
    expect(uploads(h)).toEqual([
      ['b', 'b0 b1 b2'],
      ['c', 'c0 c1 c2'],
    ]);
    const copies = h.store.view('A')!.groups.filter((g) => g.paper?.twin);
    expect(copies.map((g) => h.store.view('A')!.readiness.get(g.key))).toEqual(['copy', 'copy']);
    expect(h.server.kept).toEqual([]);

    h.store.keepCopy('A', copies[1]!.key);
    await settle(40);
    expect(uploads(h).at(-1)).toEqual(['a', "a0' a1' a2'"]);
    // The other copy is set aside, not thrown away.
    expect(h.store.view('A')!.setAside.map((p) => p.source)).toEqual(['a0', 'a1', 'a2']);
    expect(h.server.kept).toEqual([]);
  });

  it('arriving after the first copy went up, it waits to be set aside or called a different paper', async () => {
    const h = printedHarness();
    name(h, firstPages);
    attach(h, 'A', rows, three);
    await scan(h, 'a0 a1 a2 b0 b1 b2');
    h.store.leave('A');
    await settle(40);
    await scan(h, "a0' a1' a2'");
    h.store.leave('A');
    await settle(40);
    expect(uploads(h)).toEqual([
      ['a', 'a0 a1 a2'],
      ['b', 'b0 b1 b2'],
    ]);
    const [copy] = h.store.view('A')!.groups;
    expect(copy!.paper!.twin).toBe('sent:sub-1');
    await h.store.markSelected('A').catch(() => {});
    await settle(40);
    expect(h.server.added).toEqual([]);
    expect(h.server.kept).toEqual([]);

    h.store.notACopy('A', copy!.key);
    await settle(40);
    expect(h.store.view('A')!.groups[0]!.paper!.twin).toBeNull();
  });

  it('two pupils’ papers with little handwriting are not taken for copies', async () => {
    const h = harness({
      fingerprint: async (source) => {
        const [pupil, page] = String(source);
        return { fingerprint: pupilPage(Number(page), pupil!.charCodeAt(0), { ink: 0.02 }), ink: 0.1 };
      },
    });
    name(h, firstPages);
    attach(h, 'A', rows, three);
    await scan(h, 'a0 a1 a2 b0 b1 b2');
    h.store.leave('A');
    await settle(40);
    expect(uploads(h).map(([who]) => who)).toEqual(['a', 'b']);
  });
});
