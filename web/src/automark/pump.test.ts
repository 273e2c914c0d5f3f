import { describe, expect, it } from 'vitest';
import { pumpScheduler } from './pump';
import type { Fingerprint, PageMeasure } from './fingerprint';
import { seededRandom } from '../lib/seededRandom';
import type { PaperTemplate } from './paperTemplate';
import type { PageRecord } from './session';
import type { StoredPage } from './sessionDb';
import { takeOut } from './uploads';
import { holdMs } from './workInFlight';
import {
  type Deferred,
  answer,
  attach,
  eventually,
  harness,
  name,
  openDb,
  persisted,
  row,
  seed,
  serverError,
  settle,
  sources,
  storedPage as page,
  storedSession as record,
  urls,
  waiting,
} from './testSession';

describe('the session pump', () => {
  it('runs fingerprints, name reading, early uploads and auto-keep in that order', async () => {
    const h = harness();
    name(h, { c1: 'c' });
    h.online.value = false;
    void h.store.addFiles('C', ['c1']);
    void h.store.addFiles('D', ['d1']);
    h.store.leave('C');
    h.store.leave('D');
    h.online.value = true;
    h.store.pump();
    await eventually(
      () => h.store.session('D')!.pages[0]!.identity === 'done' && h.store.session('C')!.pages[0]!.identity === 'done',
    );

    h.online.value = false;
    void h.store.addFiles('B', ['b1']);
    await settle();
    h.log.length = 0;
    h.online.value = true;
    const template: PaperTemplate = { pageCount: 1, template: [new Float64Array(816) as Fingerprint] };
    attach(h, 'A', [], template);
    void h.store.addFiles('A', ['a1']);
    h.store.leave('A');
    attach(h, 'C', [row('c')]);
    attach(h, 'D', []);
    await settle();
    expect(h.log.slice(0, 4)).toEqual(['fingerprint:a1', 'prepare:b1', 'prepare:c1', 'prepare:d1']);
  });

  it('never has more than 2 fingerprints or 4 name readings in flight, over all sessions', async () => {
    const { calls: fingerprints, call: fingerprint } = waiting<PageMeasure | null>();
    const h = harness({ fingerprint });
    h.server.hold.identify = [];
    const template: PaperTemplate = { pageCount: 1, template: [new Float64Array(816) as Fingerprint] };
    attach(h, 'T1', [], template);
    attach(h, 'T2', [], template);
    void h.store.addFiles('T1', urls('t', 4));
    void h.store.addFiles('T2', urls('u', 4));
    h.store.leave('T1');
    h.store.leave('T2');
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
      most = {
        fingerprints: Math.max(most.fingerprints, open(fingerprints)),
        readings: Math.max(most.readings, open(h.server.hold.identify)),
      };
      finished++;
    }
    expect(most).toEqual({ fingerprints: 2, readings: 4 });
    expect(fingerprints).toHaveLength(8);
    // The eight pages without a template, and the eight first pages once their papers settled.
    expect(h.server.identified).toHaveLength(16);
  });
});

describe('measuring and pinning', () => {
  const next = seededRandom(11);
  const layout = () => {
    const v = Float64Array.from({ length: 816 }, () => next() - 0.5) as Fingerprint;
    const mean = v.reduce((a, b) => a + b, 0) / v.length;
    const length = Math.sqrt(v.reduce((a, b) => a + (b - mean) ** 2, 0));
    return v.map((x) => (x - mean) / length) as Fingerprint;
  };
  const template: PaperTemplate = { pageCount: 2, template: [layout(), layout()] };
  // Page names carry their template page: "a0" is a first page.
  const measure = async (source: unknown): Promise<PageMeasure> => {
    const k = Number(String(source).at(-1));
    return { fingerprint: Float64Array.from(template.template[k]!) as Fingerprint, ink: k === 0 ? 0.05 : 0.25 };
  };

  it('keeps the ink beside the fingerprint, and writes the flags of settled papers as pinned ones', async () => {
    const h = harness({ fingerprint: measure });
    // Offline, nothing is read or kept: the stack stays as the cut leaves it.
    h.online.value = false;
    attach(h, 'A', [], template);
    h.scanning.add('A');
    void h.store.addFiles('A', ['a0', 'a1', 'b0', 'b1', 'c0', 'c1']);
    await settle();
    const pages = h.store.session('A')!.pages;
    expect(pages.map((p) => p.ink)).toEqual([0.05, 0.25, 0.05, 0.25, 0.05, 0.25]);
    // The last paper stays open while the scan runs; the flags before it are the pinning's, not the teacher's.
    expect(pages.map((p) => [p.start, p.pinned])).toEqual([
      [true, true],
      [false, true],
      [true, true],
      [false, true],
      [true, true],
      [undefined, undefined],
    ]);
  });

  it('pins the cuts left in the stack after pages go up softly, so a later cut may still move them', async () => {
    const made = await Promise.all(['a0', 'a1', 'b0', 'b1', 'c0'].map(measure));
    const pages = made.map(
      (m, i): PageRecord => ({
        id: `p${i}`,
        source: `s${i}`,
        url: `s${i}`,
        identity: 'idle',
        result: null,
        overrideStudentId: null,
        ...m,
      }),
    );
    const left = takeOut(pages, template, new Set(['p0', 'p1']));
    expect(left.map((p) => [p.id, p.start, p.pinned])).toEqual([
      ['p2', true, true],
      ['p3', undefined, undefined],
      ['p4', true, true],
    ]);
  });

  it('lifts a pinned flag that a clearly better cut contradicts, and keeps the teacher flag', async () => {
    const { db } = await openDb();
    // An earlier run pinned page 3 as no start and page 4 as one; the teacher said page 2 starts none.
    const earlier = (id: string, flags: Partial<StoredPage>): StoredPage => ({
      ...page(id, id),
      identity: 'idle',
      result: null,
      ...flags,
    });
    await seed(db, [
      [
        record('A', Date.now(), [
          earlier('a0', { start: true, pinned: true }),
          earlier('a1', { start: false }),
          earlier('b0', { start: false, pinned: true }),
          earlier('b1', { start: true, pinned: true }),
        ]),
        [],
      ],
    ]);
    const h = persisted(db, { fingerprint: measure });
    h.online.value = false;
    await h.store.restore();
    h.scanning.add('A');
    attach(h, 'A', [], template);
    await settle();
    const pages = h.store.session('A')!.pages;
    expect(pages.map((p) => [p.start, p.pinned])).toEqual([
      [true, true],
      [false, undefined],
      [true, true],
      [undefined, undefined],
    ]);
  });
});

describe('name reading', () => {
  const withRegion: PaperTemplate = {
    pageCount: 1,
    template: [null],
    region: { x: 0.1, y: 0.05, width: 0.5, height: 0.1 },
  };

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
    h.store.leave('A');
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
    h.store.leave('A');
    await settle();
    expect(h.server.created.map((c) => ('studentId' in c ? c.studentId : null))).toEqual(['a', 'b']);
    expect(sources(h.store.session('A')!.pages)).toEqual(['b1']);
    expect(h.store.session('A')!.sent).toMatchObject([
      { studentId: 'a', submissionId: 'sub-1', pageIds: ['p1', 'p2'], draft: true },
    ]);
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

describe('auto-keep', () => {
  it('keeps small unassigned groups, never ones over 20 pages, and says once that it will try again', async () => {
    const h = harness();
    name(h, { a1: 'a', b1: 'b' });
    h.server.failKeeps = serverError('Storage is down.');
    attach(h, 'A', [row('a')]);
    attach(h, 'B', [row('b')]);
    void h.store.addFiles('A', [...urls('x', 3), 'a1']);
    h.store.leave('A');
    void h.store.addFiles('B', [...urls('y', 21), 'b1']);
    h.store.leave('B');
    await eventually(() => h.server.kept.length === 1);
    await settle();
    expect(h.server.kept[0]!.images).toHaveLength(3);
    const failure =
      "1 unassigned paper couldn't be kept online — it's still here on this device. Storage is down. Trying again in a minute.";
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

describe('a group cover page', () => {
  it('naming pupils who are in no group is filed as nobody’s own paper, and as the group’s once they are one', async () => {
    const h = harness();
    h.server.names.set('cover', answer('a', { proposedMembers: ['a', 'b'] }));
    attach(h, 'A', [row('a'), row('b')]);
    void h.store.addFiles('A', ['cover', 'work']);
    h.store.leave('A');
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

describe('the pump scheduler', () => {
  it('folds the calls made during one task into one run after it', async () => {
    let runs = 0;
    const pump = pumpScheduler(() => runs++);
    pump();
    pump();
    expect(runs).toBe(0);
    await Promise.resolve();
    expect(runs).toBe(1);
    pump();
    await Promise.resolve();
    expect(runs).toBe(2);
  });
});
