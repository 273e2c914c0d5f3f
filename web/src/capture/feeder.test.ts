import { describe, expect, it } from 'vitest';
import { demoFeed, demoStackNote, normalisedName, paperTitle, sampleFeed, samplePaperKey } from './feeder';

const api = 'http://127.0.0.1:8787/api';

describe('sample feeder', () => {
  it.each([
    ['Zoë  O’Brien-Smith', 'zoe-o-brien-smith'],
    ['  Ada LOVELACE ', 'ada-lovelace'],
    ['Ana-María  García!', 'ana-maria-garcia'],
  ])('normalises %j to %j', (name, expected) => {
    expect(normalisedName(name)).toBe(expected);
  });

  it('feeds a demo stack sheet by sheet, fronts and backs, with their pauses', () => {
    const steps = demoFeed(api, ['p1-ada-lovelace', 'p2-alan-turing'], null);
    expect(steps).toHaveLength(12);
    expect(steps[0]).toEqual({
      url: `${api}/demo/gradewise-papers/p1-ada-lovelace/page_01.jpg`,
      status: 'Sheet 1 of 6 — front',
      pauseMs: 460,
      sheet: { sheet: 1, sheets: 6, side: 'front', page: 1, pages: 12 },
    });
    expect(steps[7]).toMatchObject({
      url: `${api}/demo/gradewise-papers/p2-alan-turing/page_02.jpg`,
      status: 'Sheet 4 of 6 — back',
      pauseMs: 300,
    });
  });

  it('feeds only the pupil’s own demo papers in their view', () => {
    const steps = demoFeed(api, ['p1-ada-lovelace', 'p2-alan-turing', 'p3-zoe-o-brien'], 'Zoë O’Brien');
    expect(steps.map((s) => s.url.split('/').at(-2))).toEqual(Array(6).fill('p3-zoe-o-brien'));
    expect(steps.at(-1)!.status).toBe('Sheet 3 of 3 — back');
  });

  it('feeds every sample paper, or the one named after the pupil', () => {
    const papers = [
      { name: 'ada-lovelace', pages: 2 },
      { name: 'alan-turing', pages: 1 },
    ];
    expect(sampleFeed(api, papers, null).map((s) => s.status)).toEqual([
      'Scanned Ada Lovelace — page 1',
      'Scanned Ada Lovelace — page 2',
      'Scanned Alan Turing — page 1',
    ]);
    expect(samplePaperKey('Turing  Alan')).toBe('alan-turing');
    expect(sampleFeed(api, papers, 'Turing Alan')).toEqual([
      { url: `${api}/demo/gradewise-papers/alan-turing/page_01.jpg`, status: 'Scanned page 1', pauseMs: 320 },
    ]);
    expect(sampleFeed(api, papers, 'Grace Hopper')).toHaveLength(3);
  });

  it('titles papers and counts loaded demo papers', () => {
    expect(paperTitle('ada-king-lovelace')).toBe('Ada King Lovelace');
    expect([0, 1, 4].map(demoStackNote)).toEqual([
      'No papers are loaded for this assessment.',
      '1 paper of 3 sheets are loaded, in no particular order.',
      '4 papers of 3 sheets are loaded, in no particular order.',
    ]);
  });
});
