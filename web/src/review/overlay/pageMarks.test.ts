import { describe, expect, it } from 'vitest';
import { type OverlayInput, type OverlayItem, type OverlayQuestion, markSizes, pageOverlay } from './pageMarks';
import type { StampMedia } from './stamp';
import { mm, px } from './units';

// A box twice as high as it is wide, so shares of the height double as shares of the width.
const screen: StampMedia = { medium: 'screen', box: { width: px(500), height: px(1000) } };
const print = (markerScale: number): StampMedia => ({
  medium: 'print',
  box: { width: mm(100), height: mm(200) },
  markerScale,
});

const q = (
  label: string,
  earned: number,
  possible: number,
  marker: OverlayQuestion['marker'],
  extra: Partial<OverlayQuestion> = {},
): OverlayQuestion => ({
  label,
  section: null,
  pointsEarned: earned,
  pointsPossible: possible,
  marker,
  ...extra,
});

const overlay = (over: Partial<OverlayInput>) =>
  pageOverlay({
    questions: [],
    layout: null,
    pageCount: 2,
    page: 1,
    maxScore: null,
    totalStyle: null,
    media: screen,
    ...over,
  });
const only = <K extends OverlayItem['kind']>(items: OverlayItem[], kind: K) =>
  items.filter((i): i is Extract<OverlayItem, { kind: K }> => i.kind === kind);

describe('question marks on a page', () => {
  const questions = [
    q('1', 2, 2, { page: 1, x: 0.2, y: 0.3 }),
    q('2', 0.5, 2, { page: 1, x: 0.2, y: 0.5, scale: 2 }),
    q('3', 0, 2, { page: 1, x: 0.2, y: 0.7 }),
    q('4', 1, 1, { page: 2, x: 0.2, y: 0.3 }),
    q('5', 1, 1, null),
  ];

  it('draws the glyph of each result in its colour, with its score beside it, for this page only', () => {
    const marks = only(overlay({ questions }), 'mark');
    expect(marks.map((m) => [m.index, m.glyph, m.ink, m.score?.text, m.label])).toEqual([
      [0, 'tick', '#2F855A', '2/2', 'Question 1: 2 of 2'],
      [1, 'partialTick', '#B7791F', '0.5/2', 'Question 2: 0.5 of 2'],
      [2, 'cross', '#C53030', '0/2', 'Question 3: 0 of 2'],
    ]);
    expect(marks.map((m) => m.glyphSize)).toEqual([0.034, 0.068, 0.034]);
    // Score text starts after half the glyph and the gap, both shares of the height (twice the width here).
    expect(marks[0]!.score!.x).toBeCloseTo(0.2 + (0.017 + 0.0048) * 2);
    expect(marks[0]!.score!.size).toBe(markSizes.score);
  });

  it('prints every mark black, and bigger with the marker size', () => {
    const items = overlay({ questions, media: print(1.5), blackInk: true });
    expect(new Set(items.map((i) => (i.kind === 'stamp' ? i.drawing.ink : i.ink)))).toEqual(new Set(['#000000']));
    const marks = only(items, 'mark');
    expect(marks[0]!.glyphSize).toBeCloseTo(0.051);
    expect(marks[0]!.score!.size).toBeCloseTo(0.036);
  });
});

describe('group totals on a page', () => {
  const parts = (a: Partial<OverlayQuestion> = {}, b: Partial<OverlayQuestion> = {}) => [
    q('1a', 1, 2, { page: 1, x: 0.4, y: 0.3 }, a),
    q('1b', 2, 2, { page: 1, x: 0.4, y: 0.4 }, b),
  ];
  const group = (over: Partial<OverlayInput>) => only(overlay(over), 'group');

  it('shows the group total instead of each part’s score, in the colour of the group’s result', () => {
    const items = overlay({ questions: parts() });
    expect(only(items, 'mark').map((m) => m.score)).toEqual([null, null]);
    expect(only(items, 'group').map((g) => [g.key, g.text.text, g.ink])).toEqual([['#1', '3/4', '#B7791F']]);
  });

  it.each<[string, Partial<OverlayInput>, unknown]>([
    [
      'moved by the teacher',
      {
        questions: parts({ groupMarker: { page: 1, x: 0.9, y: 0.3 } }),
        layout: { groups: { '#1': { page: 1, x: 0.1, y: 0.2 } } },
      },
      [0.1, 0.2, 'middle', true],
    ],
    [
      "at the AI's spot of its first question that has one",
      { questions: parts({}, { groupMarker: { page: 1, x: 0.9, y: 0.35 } }) },
      [0.9, 0.35, 'middle', false],
    ],
    // 3 % of the height is 6 % of the width here.
    ['beside the first mark', { questions: parts() }, [0.46, 0.3, 'start', false]],
    // "3/4" at 2.4 % of the height: 0.6 × 3 × 0.048 of the width, ending at 98.5 %.
    [
      'beside a mark near the edge, pulled in',
      { questions: parts({ marker: { page: 1, x: 0.95, y: 0.3 } }) },
      [0.985 - 0.0864, 0.3, 'start', false],
    ],
    ['on another page: not here', { questions: parts({}, { groupMarker: { page: 2, x: 0.9, y: 0.35 } }) }, null],
    ['with no mark anywhere: nowhere', { questions: parts({ marker: null }, { marker: null }) }, null],
  ])('placed %s', (_case, over, expected) => {
    const [g] = group(over);
    expect(g ? [Number(g.text.x.toFixed(4)), g.text.y, g.text.anchor, g.moved] : null).toEqual(expected);
  });
});

describe('the total stamp on a page', () => {
  const questions = [q('1', 1, 2, { page: 1, x: 0.2, y: 0.3 }), q('2', 0, 0, { page: 2, x: 0.2, y: 0.3 })];
  const stamps = (over: Partial<OverlayInput>) => only(overlay({ questions, ...over }), 'stamp');

  it('is drawn on its page only, and not at all on a paper without questions', () => {
    expect(stamps({ page: 1 })).toHaveLength(1);
    expect(stamps({ page: 2 })).toHaveLength(0);
    expect(stamps({ questions: [] })).toHaveLength(0);
  });

  it("shows the sum of the marks over the assessment's maximum, else over the possible points", () => {
    expect(stamps({ maxScore: 10 })[0]!.drawing.texts[1]!.text).toBe('1/10');
    expect(stamps({})[0]!.drawing.texts[1]!.text).toBe('1/2');
    expect(stamps({ questions: [q('1', 0, 0, null)] })[0]!.drawing.texts[1]!.text).toBe('0/0');
  });

  it('goes to the last page when its page is gone, and keeps its height in proportion', () => {
    const [stamp] = stamps({ page: 2, totalStyle: { look: 'box', at: { page: 4, x: 0.5, y: 0.5 } } });
    expect(stamp!.moved).toBe(true);
    const { drawing } = stamp!;
    // On the 500 × 1000 box: width share × 500 / (height share × 1000) is the drawing's proportion.
    expect((stamp!.width * 500) / (stamp!.height * 1000)).toBeCloseTo(drawing.width / drawing.height);
  });
});
