import { describe, expect, it } from 'vitest';
import { exportEnabled } from './header';
import { testInsights } from './testInsights';
import { nothingMarkedTexts, printedFacts, printedNothingMarked, tiles } from './tiles';

const marked = (over: Record<string, unknown> = {}, maxScore: number | null = null) =>
  testInsights({
    assessment: { maxScore },
    stats: {
      markedCount: 3,
      rosterSize: 5,
      passPct: 50,
      passCount: 2,
      belowCount: 1,
      averagePct: 62.35,
      medianPct: 64,
      highestPct: 88.5,
      lowestPct: 34.5,
      notMarked: [
        { firstName: 'Ann', lastName: 'Lee' },
        { firstName: 'Bo', lastName: null },
      ],
      ...over,
    },
  });

describe('the four tiles', () => {
  it('shows the average as a score when the assessment has a maximum, else as a percentage', () => {
    expect(tiles(marked({}, 40)).average).toMatchObject({
      ringText: '62%',
      value: '24.9/40',
      note: 'Median 64%',
      band: 'pass',
    });
    expect(tiles(marked()).average.value).toBe('62.4%');
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    ['some below the pass mark', {}, { title: 'Passed (50%+)', value: '2 of 3', note: '1 below the pass mark' }],
    [
      'everyone passed',
      { passCount: 3, belowCount: 0, passPct: 40 },
      { title: 'Passed (40%+)', value: '3 of 3', note: 'Everyone passed' },
    ],
  ])('passed: %s', (_case, stats, expected) => {
    expect(tiles(marked(stats)).passed).toMatchObject(expected as object);
  });

  it('shows the spread with each end in its band', () => {
    expect(tiles(marked()).spread).toEqual({
      highest: { text: '88.5%', band: 'top' },
      lowest: { text: '34.5%', band: 'below' },
      note: 'A spread of 54 points',
    });
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    [
      'names who is not marked yet',
      {},
      { ring: 0.6, ringText: '3', value: '3 of 5', note: 'Not yet: Ann Lee, Bo', tooltip: 'Ann Lee, Bo' },
    ],
    [
      'the whole class',
      { markedCount: 5, notMarked: [] },
      { ring: 1, value: '5 of 5', note: 'The whole class', tooltip: null },
    ],
    ['an empty roster does not divide by zero', { rosterSize: 0, notMarked: [] }, { ring: 1, value: '3 of 0' }],
  ])('marked: %s', (_case, stats, expected) => {
    expect(tiles(marked(stats)).marked).toMatchObject(expected as object);
  });

  it('prints the same figures as facts', () => {
    expect(printedFacts(marked({}, 40))).toEqual([
      { label: 'Class average', value: '24.9/40', note: '62.4% · median 64%' },
      { label: 'Passed (50%+)', value: '2 of 3', note: '1 below the pass mark' },
      { label: 'Highest · lowest', value: '88.5% · 34.5%', note: 'A spread of 54 points' },
      { label: 'Marked', value: '3 of 5', note: '2 students not yet' },
    ]);
    expect(printedFacts(marked({ notMarked: [{ firstName: 'A' }] }))[3]!.note).toBe('1 student not yet');
  });
});

describe('nothing marked', () => {
  it.each<[number, string, string]>([
    [
      0,
      "Class insights appear once students' papers for this assessment are marked with Gradewise.",
      'No papers for this assessment are marked yet.',
    ],
    [
      1,
      "Class insights appear once students' papers for this assessment are marked with Gradewise. 1 student on the roster.",
      'No papers for this assessment are marked yet (1 student on the roster).',
    ],
    [
      24,
      "Class insights appear once students' papers for this assessment are marked with Gradewise. 24 students on the roster.",
      'No papers for this assessment are marked yet (24 students on the roster).',
    ],
  ])('with %s on the roster', (roster, body, printed) => {
    expect(nothingMarkedTexts(roster)).toEqual({ title: 'No marked papers yet', body });
    expect(printedNothingMarked(roster)).toBe(printed);
  });

  it('keeps Export off until something marked has loaded', () => {
    expect([exportEnabled(undefined), exportEnabled(testInsights()), exportEnabled(marked())]).toEqual([
      false,
      false,
      true,
    ]);
  });
});
