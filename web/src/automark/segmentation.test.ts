import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { type Fingerprint, encodeFingerprint, fingerprintLength, isBlankPage, similarity } from './fingerprint';
import { type PaperTemplate, paperTemplate } from './paperTemplate';
import {
  type Paper,
  type StackPage,
  cutStack,
  pinChanges,
  segment,
  settledCount,
  similarityTable,
} from './segmentation';
import { seededRandom as random } from '../lib/seededRandom';
import { type Fixture, fixture, fixtures } from './stackSim/fixtures';

function normalise(v: Fingerprint): Fingerprint {
  let mean = 0;
  for (const x of v) mean += x / v.length;
  let len = 0;
  for (let i = 0; i < v.length; i++) {
    v[i] = v[i]! - mean;
    len += v[i]! * v[i]!;
  }
  for (let i = 0; i < v.length; i++) v[i] = v[i]! / Math.sqrt(len);
  return v;
}

const noise = (next: () => number) => normalise(Float64Array.from({ length: fingerprintLength }, () => next() - 0.5));

/** `weight` parts of `a` to one part of `b`, normalised. */
const blend = (a: Fingerprint, b: Fingerprint, weight: number) => normalise(a.map((x, i) => weight * x + b[i]!));

/** A template of n unrelated pages (their mutual similarities are near 0). */
function makeTemplate(n: number, seed = 1): PaperTemplate {
  const next = random(seed);
  return { pageCount: n, template: Array.from({ length: n }, () => noise(next)) };
}

/** A scan of template page k: the page's layout with some noise (similarity near 0.8). */
function scanOf(paper: PaperTemplate, k: number, next: () => number): Fingerprint {
  return blend(paper.template[k]!, noise(next), 1.35);
}

/** Pages by template page index; 'x' is an unreadable page, '?' one not fingerprinted yet. */
function stack(paper: PaperTemplate, layout: (number | 'x' | '?')[], seed = 7): StackPage[] {
  const next = random(seed);
  return layout.map((k) =>
    k === 'x' ? { fingerprint: null } : k === '?' ? {} : { fingerprint: scanOf(paper, k, next) },
  );
}

const runs = (papers: readonly Paper[]) => papers.map((p) => [p.first, p.end]);

describe('segmentation', () => {
  const two = makeTemplate(2);
  const three = makeTemplate(3);

  it.each([
    [
      'alternating pages are cut in twos',
      two,
      [0, 1, 0, 1, 0, 1, 0, 1],
      {},
      [
        [0, 2],
        [2, 4],
        [4, 6],
        [6, 8],
      ],
    ],
    [
      'a first page where page 2 was expected starts a paper',
      two,
      [0, 1, 0, 0, 1, 0, 1],
      {},
      [
        [0, 2],
        [2, 3],
        [3, 5],
        [5, 7],
      ],
    ],
    [
      'a teacher-flagged page starts a paper',
      two,
      [0, 1, 0, 1, 0, 1],
      { 3: true },
      [
        [0, 2],
        [2, 3],
        [3, 4],
        [4, 6],
      ],
    ],
    [
      'a page flagged as no start joins the paper before',
      two,
      [0, 1, 0, 1, 0, 1],
      { 2: false },
      [
        [0, 4],
        [4, 6],
      ],
    ],
    [
      'an unreadable page is placed by the transitions',
      three,
      [0, 'x', 2, 0, 1, 2, 0, 1, 'x'],
      {},
      [
        [0, 3],
        [3, 6],
        [6, 9],
      ],
    ],
    [
      'a stack starting mid-paper',
      three,
      [1, 2, 0, 1, 2],
      {},
      [
        [0, 2],
        [2, 5],
      ],
    ],
    [
      'a missing page',
      three,
      [0, 1, 2, 0, 2, 0, 1, 2],
      {},
      [
        [0, 3],
        [3, 5],
        [5, 8],
      ],
    ],
    [
      'a sheet fed twice mid-stack stays with its paper; the next cuts do not move',
      three,
      [0, 1, 2, 1, 2, 0, 1, 2, 0, 1, 2],
      {},
      [
        [0, 5],
        [5, 8],
        [8, 11],
      ],
    ],
    [
      'a one-page template makes every page a paper',
      makeTemplate(1),
      [0, 0, 0],
      {},
      [
        [0, 1],
        [1, 2],
        [2, 3],
      ],
    ],
  ] as const)('%s', (_name, paper, layout, flags, expected) => {
    const pages = stack(paper, [...layout]);
    for (const [at, start] of Object.entries(flags)) pages[Number(at)]!.start = start;
    expect(runs(segment(pages, paper).papers)).toEqual(expected);
  });

  it('gives an unreadable page no similarity, so it scores 0 at every position', () => {
    const table = similarityTable(stack(three, [0, 'x', 2]), three);
    expect(Array.from(table.subarray(3, 6)).every(Number.isNaN)).toBe(true);
    expect(Array.from(table.subarray(0, 3)).some(Number.isNaN)).toBe(false);
  });

  it('reports whether each paper begins with something like the first page', () => {
    const pages = stack(two, [0, 1, 0, 1, 1, 0, 1]);
    pages[4]!.start = true;
    const { papers, calibration } = segment(pages, two);
    expect(calibration?.weight).toBe(30);
    expect(papers.map((p) => [p.first, p.firstPageFound])).toEqual([
      [0, true],
      [2, true],
      [4, false],
      [5, true],
    ]);
  });

  it('finds nothing in an empty stack', () => {
    expect(segment([], two).papers).toEqual([]);
  });
});

describe('first-page calibration', () => {
  /** A 2-page template whose pages have similarity `base`. */
  function templateWithBase(base: number): PaperTemplate {
    const next = random(3);
    const t0 = noise(next);
    const other = noise(next);
    // Take out other's share of t0, so the blend's similarity to t0 is exactly base.
    const along = similarity(other, t0);
    const orthogonal = normalise(other.map((x, i) => x - along * t0[i]!));
    const t1 = t0.map((x, i) => base * x + Math.sqrt(1 - base * base) * orthogonal[i]!);
    return { pageCount: 2, template: [t0, t1] };
  }

  it.each([
    ['base 0.4', 0.4, 0.55],
    ['clamped up to 0.35', 0.05, 0.35],
    ['clamped down to 0.7', 0.8, 0.7],
  ])('fewer than two first-page similarities: default threshold, weight 15 (%s)', (_name, base, threshold) => {
    const paper = templateWithBase(base);
    const { calibration } = segment(stack(paper, [0, 'x', '?']), paper);
    expect(calibration?.weight).toBe(15);
    expect(calibration?.threshold).toBeCloseTo(threshold, 9);
  });

  it('takes base 0.3 when no later template page has a fingerprint', () => {
    const paper: PaperTemplate = { pageCount: 3, template: [makeTemplate(1).template[0]!, null, null] };
    const { calibration } = segment(stack(paper, [0]), paper);
    expect(calibration?.weight).toBe(15);
    expect(calibration?.threshold).toBeCloseTo(0.45, 12);
  });

  it.each([
    ['the split between 0.15 and 0.8', 0.1, 0.475],
    ['base + 0.1 when that is higher', 0.5, 0.6],
  ])('splits the first-page similarities where they separate best: threshold at %s', (_name, base, threshold) => {
    const paper = templateWithBase(base);
    const t0 = paper.template[0]!;
    const next = random(9);
    // Hand-made similarities to the first template page: three high, three low.
    const pages = [0.1, 0.9, 0.05, 0.85, 0.15, 0.8].map((s) => {
      const other = noise(next);
      const along = similarity(other, t0);
      const orthogonal = normalise(other.map((x, i) => x - along * t0[i]!));
      return { fingerprint: t0.map((x, i) => s * x + Math.sqrt(1 - s * s) * orthogonal[i]!) };
    });
    const { calibration } = segment(pages, paper);
    expect(calibration?.weight).toBe(30);
    expect(calibration?.threshold).toBeCloseTo(threshold, 9);
  });

  it('uses the default when the best split has a gap under 0.25', () => {
    const paper = templateWithBase(0.4);
    const next = random(4);
    // Every page equally like the first page: no real split.
    const pages = Array.from({ length: 6 }, () => ({ fingerprint: blend(paper.template[0]!, noise(next), 2) }));
    expect(segment(pages, paper).calibration?.weight).toBe(15);
    expect(segment(pages, paper).calibration?.threshold).toBeCloseTo(0.55, 9);
  });
});

describe('template from the expected paper', () => {
  const good = makeTemplate(3, 5);
  const stored = good.template.map((t) => encodeFingerprint(t!));

  it.each([
    ['without the v1 prefix', stored[0]!.slice(3)],
    ['holding 815 bytes', 'v1:' + btoa(atob(stored[0]!.slice(3)).slice(1))],
    ['missing', undefined],
  ])('a first page %s gives no calibration, null firstPageFound and first-page scores of 0', (_name, first) => {
    const paper = paperTemplate({
      pageCount: 3,
      pages: [{ fingerprint: first }, { fingerprint: stored[1] }, { fingerprint: stored[2] }],
    })!;
    expect(paper.template[0]).toBeNull();
    const pages = stack(good, [0, 1, 2, 0, 1, 2]);
    const result = segment(pages, paper);
    expect(result.calibration).toBeNull();
    expect(result.papers.every((p) => p.firstPageFound === null)).toBe(true);
    // Without a first-page test the later pages still place the cuts.
    expect(runs(result.papers)).toEqual([
      [0, 3],
      [3, 6],
    ]);
  });

  it('a bad later page contributes no similarity', () => {
    const paper = paperTemplate({
      pageCount: 3,
      pages: [{ fingerprint: stored[0] }, { fingerprint: 'v1:AAAA' }, { fingerprint: stored[2] }],
    })!;
    expect(paper.template.map((t) => t === null)).toEqual([false, true, false]);
    const table = similarityTable(stack(good, [0]), paper);
    expect(Number.isNaN(table[1])).toBe(true);
  });

  it.each([
    ['no expected paper', null],
    ['a page count of 0', { pageCount: 0 }],
  ])('is null with %s', (_name, expected) => {
    expect(paperTemplate(expected)).toBeNull();
  });

  it('keeps one entry per page and a well-formed identity region', () => {
    const paper = paperTemplate({
      pageCount: 4,
      pages: [{ fingerprint: stored[0] }],
      identityRegion: { x: 0.1, y: 0.05, width: 0.5, height: 0.1 },
    });
    expect(paper?.template).toHaveLength(4);
    expect(paper?.region).toEqual({ x: 0.1, y: 0.05, width: 0.5, height: 0.1 });
    expect(paperTemplate({ pageCount: 1, identityRegion: { x: '0.1' } })?.region).toBeUndefined();
  });
});

describe('settling and pinning', () => {
  const two = makeTemplate(2);
  const notScanning = { scanning: false, uprightRecheck: false };
  const scanning = { scanning: true, uprightRecheck: false };

  it('keeps the last paper open while a scan runs, and settles all once it ends', () => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1]);
    const running = cutStack(pages, two, scanning);
    expect(running.settled).toBe(2);
    expect(running.pins).toEqual([
      { index: 0, start: true },
      { index: 1, start: false },
      { index: 2, start: true },
      { index: 3, start: false },
      { index: 4, start: true },
    ]);
    expect(cutStack(pages, two, notScanning).settled).toBe(3);
  });

  it('settles only papers followed by a paper that begins before the first page still being fingerprinted', () => {
    const pages = stack(two, [0, 1, 0, 1, '?', 1, 0, 1]);
    expect(settledCount(pages, two, segment(pages, two), notScanning)).toBe(1);
    // An unreadable page counts as fingerprinted.
    const read = stack(two, [0, 1, 0, 'x', 0, 1]);
    expect(settledCount(read, two, segment(read, two), notScanning)).toBe(3);
  });

  it('without template fingerprints, settles all but the last paper while scanning', () => {
    const blank: PaperTemplate = { pageCount: 2, template: [null, null] };
    const pages: StackPage[] = [{}, {}, {}, {}, {}];
    const { papers } = segment(pages, blank);
    expect(runs(papers)).toEqual([
      [0, 2],
      [2, 4],
      [4, 5],
    ]);
    expect(settledCount(pages, blank, segment(pages, blank), scanning)).toBe(2);
    expect(settledCount(pages, blank, segment(pages, blank), notScanning)).toBe(3);
  });

  it('leaves flags already set, and pins nothing during an upright re-check', () => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1]);
    pages[2]!.start = true;
    pages[5]!.start = false;
    const changes = pinChanges(pages, segment(pages, two).papers, 3);
    expect(changes.map((c) => c.index)).toEqual([0, 1, 3, 4]);
    expect(cutStack(pages, two, { scanning: false, uprightRecheck: true }).pins).toEqual([]);
  });

  it('pins nothing before a paper has settled', () => {
    const pages = stack(two, [0, 1]);
    expect(cutStack(pages, two, scanning)).toMatchObject({ settled: 0, pins: [] });
  });
});

describe('doubtful cuts, set-aside pages and pinned flags', () => {
  const two = makeTemplate(2);
  const next = random(21);
  /** A page as like the first template page as the second: whether it opens a paper is a guess. */
  const between = (): StackPage => ({
    fingerprint: normalise(two.template[0]!.map((x, i) => x + two.template[1]![i]! + 0.3 * noise(next)[i]!)),
  });
  const scanning = { scanning: true, uprightRecheck: false };

  it('flags the paper whose cut is a near guess, and no other', () => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1]);
    pages.splice(4, 0, between());
    const { papers } = segment(pages, two);
    const doubtful = papers.filter((p) => p.uncertain);
    expect(doubtful.length).toBeGreaterThan(0);
    for (const { first, end } of doubtful) expect(first <= 4 && 4 <= end).toBe(true);
    expect(segment(stack(two, [0, 1, 0, 1, 0, 1]), two).papers.some((p) => p.uncertain)).toBe(false);
  });

  it('marks a paper whose last page comes twice for checking: fed twice, or the next paper lost its first', () => {
    const { papers } = segment(stack(two, [0, 1, 0, 1, 1, 0, 1]), two);
    expect(papers.map((p) => [p.pages, p.uncertain])).toEqual([
      [[0, 1], false],
      [[2, 3, 4], true],
      [[5, 6], false],
    ]);
  });

  it('marks both papers for checking where each side of a cut lacks or carries an extra sheet', () => {
    const { papers } = segment(stack(two, [0, 1, 0, 0, 1, 1, 0, 1]), two);
    expect(papers.map((p) => [p.pages, p.uncertain])).toEqual([
      [[0, 1], false],
      [[2], true],
      [[3, 4, 5], true],
      [[6, 7], false],
    ]);
  });

  it('does not settle a paper on a near guess while pages are coming, but does once the stack is whole', () => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1, 0, 1, 0, 1]);
    pages.splice(4, 0, between());
    const running = cutStack(pages, two, scanning);
    const doubtful = running.papers.findIndex((p) => p.uncertain);
    expect(doubtful).toBeGreaterThanOrEqual(0);
    expect(running.settled).toBeLessThanOrEqual(doubtful);
    expect(
      running.pins.every(
        (c) => c.index < running.papers[doubtful]!.first || c.index === running.papers[doubtful]!.first,
      ),
    ).toBe(true);
    expect(cutStack(pages, two, { scanning: false, uprightRecheck: false }).settled).toBe(running.papers.length);
  });

  it('keeps the last paper open without a scan until the teacher says the stack is whole', () => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1]);
    const waiting = { scanning: false, complete: false, uprightRecheck: false };
    expect(cutStack(pages, two, waiting).settled).toBe(2);
    expect(cutStack(pages, two, { ...waiting, complete: true }).settled).toBe(3);
  });

  it('leaves a set-aside page out of every paper, ignoring its flag, while the run of stack positions spans it', () => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1]);
    pages.splice(3, 0, { fingerprint: new Float64Array(fingerprintLength), setAside: true, start: true });
    const result = segment(pages, two);
    expect(result.setAside).toEqual([3]);
    expect(result.papers.map((p) => [p.first, p.end, p.pages])).toEqual([
      [0, 2, [0, 1]],
      [2, 5, [2, 4]],
      [5, 7, [5, 6]],
    ]);
  });

  it.each([
    ['a pinned flag the stack now contradicts is lifted', true, [3]],
    ["the teacher's own flag holds", false, []],
  ])('%s', (_name, pinned, lifts) => {
    const pages = stack(two, [0, 1, 0, 1, 0, 1]);
    Object.assign(pages[3]!, { start: true }, pinned ? { pinned: true } : {});
    const cut = cutStack(pages, two, scanning);
    expect(cut.lifts).toEqual(lifts);
    expect(cut.papers.some((p) => p.first === 3)).toBe(!pinned);
  });
});

describe('segmentation properties', () => {
  const page = fc.record({
    kind: fc.oneof(fc.nat(5), fc.constantFrom('x' as const, '?' as const, 'stray' as const)),
    start: fc.constantFrom(true, false, undefined),
  });
  const input = fc.record({
    n: fc.integer({ min: 1, max: 5 }),
    missing: fc.array(fc.boolean(), { minLength: 5, maxLength: 5 }),
    pages: fc.array(page, { maxLength: 40 }),
    seed: fc.nat(),
  });

  type Input = typeof input extends fc.Arbitrary<infer T> ? T : never;

  function build({ n, missing, pages, seed }: Input) {
    const full = makeTemplate(n, seed);
    const paper: PaperTemplate = { pageCount: n, template: full.template.map((t, i) => (missing[i] ? null : t)) };
    const next = random(seed + 1);
    const stackPages: StackPage[] = pages.map(({ kind, start }) => {
      const fingerprint =
        kind === 'x' ? null : kind === '?' ? undefined : kind === 'stray' ? noise(next) : scanOf(full, kind % n, next);
      const built: StackPage = fingerprint === undefined ? {} : { fingerprint };
      if (start !== undefined) built.start = start;
      return built;
    });
    return { paper, pages: stackPages };
  }

  it('puts every page in exactly one paper, in order, obeying every start flag', () => {
    fc.assert(
      fc.property(input, (value) => {
        const { paper, pages } = build(value);
        const { papers } = segment(pages, paper);
        let at = 0;
        for (const p of papers) {
          expect(p.first).toBe(at);
          expect(p.end).toBeGreaterThan(p.first);
          at = p.end;
        }
        expect(at).toBe(pages.length);
        const firsts = new Set(papers.map((p) => p.first));
        pages.forEach((pg, i) => {
          if (pg.start === true) expect(firsts.has(i)).toBe(true);
          if (pg.start === false && i > 0) expect(firsts.has(i)).toBe(false);
        });
      }),
      { numRuns: 300 },
    );
  });

  it('gives the same result when recomputed, also after another stack', () => {
    fc.assert(
      fc.property(input, input, (a, b) => {
        const first = build(a);
        const before = segment(first.pages, first.paper);
        const other = build(b);
        segment(other.pages, other.paper);
        expect(segment(first.pages, first.paper)).toEqual(before);
      }),
      { numRuns: 200 },
    );
  });

  function expectPinsKeepThePapers(value: Input, scan: boolean) {
    const { paper, pages } = build(value);
    const cut = cutStack(pages, paper, { scanning: scan, uprightRecheck: false });
    const pinned = pages.map((p) => ({ ...p }));
    for (const { index, start } of cut.pins) pinned[index]!.start = start;
    const again = cutStack(pinned, paper, { scanning: scan, uprightRecheck: false });
    expect(runs(again.papers)).toEqual(runs(cut.papers));
    expect(again.settled).toBe(cut.settled);
    expect(again.pins).toEqual([]);
  }

  it('keeps the same papers once the pins are written into the pages', () => {
    fc.assert(fc.property(input, fc.boolean(), expectPinsKeepThePapers), { numRuns: 200 });
  });

  // Without a first-page print every page scores 0, so two cuts whose steps are the same
  // probabilities in another order tie exactly; pinning the first page must not tip the tie.
  it('keeps an exact tie between two cuts the same way once the first paper is pinned', () => {
    const pages: Input['pages'] = [
      { kind: 'x', start: undefined },
      { kind: 'x', start: true },
      { kind: '?', start: false },
      { kind: 0, start: undefined },
      { kind: 0, start: undefined },
      { kind: 0, start: undefined },
      { kind: 'x', start: true },
    ];
    expectPinsKeepThePapers({ n: 2, missing: [true, false, false, false, false], pages, seed: 0 }, false);
  });
});

describe('on simulated scans', () => {
  /** The stack as the session hands it over: measured pages, blank ones set aside. */
  const asStack = ({ measures }: Fixture): StackPage[] =>
    measures.map((m) => (m ? { fingerprint: m.fingerprint, setAside: isBlankPage(m.ink) } : { fingerprint: null }));
  const trueStarts = ({ sim }: Fixture) => sim.truth.papers.map((p) => Math.min(...p.pages)).sort((a, b) => a - b);
  const truePapers = ({ sim }: Fixture) => sim.truth.papers.map((p) => p.ordered);

  it('sets the blank backs of a duplex scan aside and cuts the fronts into whole papers', () => {
    const stack = fixtures.duplexBacks();
    const result = segment(asStack(stack), stack.sim.paper);
    expect(result.setAside).toEqual(stack.sim.pages.filter((p) => p.truth.blank).map((p) => p.index));
    expect(result.papers.map((p) => p.first)).toEqual(trueStarts(stack));
    expect(result.papers.map((p) => p.pages)).toEqual(truePapers(stack));
  });

  it('finds the first pages of 2-page papers written full', () => {
    const stack = fixtures.heavyTwoPage();
    expect(segment(asStack(stack), stack.sim.paper).papers.map((p) => p.first)).toEqual(trueStarts(stack));
  });

  it('puts sheets fed out of order back in the order of the paper', () => {
    const stack = fixtures.outOfOrder();
    expect(stack.sim.truth.papers.some((p) => p.pages.join() !== p.ordered.join())).toBe(true);
    const { papers } = segment(asStack(stack), stack.sim.paper);
    expect(papers.map((p) => p.pages)).toEqual(truePapers(stack));
    expect(papers.map((p) => p.positions)).toEqual(papers.map(() => [0, 1, 2, 3]));
  });

  it('opens a paper whose first sheet is missing at its second page, flagged, and places that page second', () => {
    const stack = fixture({ seed: 3, pupils: 4, pageCount: 4, fault: 'missingFirst', faultyPapers: 1 });
    const { papers } = segment(asStack(stack), stack.sim.paper);
    expect(papers.map((p) => p.first)).toEqual(trueStarts(stack));
    const lacking = papers.filter((p) => p.pages.length === 3);
    expect(lacking).toHaveLength(1);
    expect(lacking[0]).toMatchObject({ firstPageFound: false, positions: [1, 2, 3] });
  });

  it('keeps a 6-page paper with a sheet fed twice whole when its pages arrive one by one', () => {
    const stack = fixtures.repeatedInSixPages();
    const pages: StackPage[] = [];
    // As the session pump does it: every new page cuts again, pins are written and lifted.
    for (const page of asStack(stack)) {
      pages.push(page);
      const cut = cutStack(pages, stack.sim.paper, { scanning: true, uprightRecheck: false });
      for (const { index, start } of cut.pins) Object.assign(pages[index]!, { start, pinned: true });
      for (const index of cut.lifts) {
        delete pages[index]!.start;
        delete pages[index]!.pinned;
      }
    }
    const done = cutStack(pages, stack.sim.paper, { scanning: false, uprightRecheck: false });
    expect(done.papers.map((p) => p.first)).toEqual(trueStarts(stack));
    expect(done.papers.map((p) => p.pages)).toEqual(truePapers(stack));
  });
});
