import { describe, expect, it } from 'vitest';
import { stampColor } from './ink';
import { type StampMedia, chosenShows, showsOptions, stampDrawing, stampTexts, stampWidth } from './stamp';
import { type TotalStyle, defaultTotalStyle } from './totalStyle';
import { mm, px } from './units';

describe('stamp texts', () => {
  it.each<[TotalStyle['shows'], number, number, string, string | null]>([
    ['score', 7.5, 10, '7.5/10', null],
    ['earned', 7.5, 10, '7.5', null],
    ['percent', 7.5, 10, '75%', null],
    ['percentNumber', 2, 3, '67%', null],
    ['both', 1 / 3, 3, '0.33/3', '11%'],
    // Without a maximum there is no percentage, whatever was chosen.
    ['score', 0, 0, '0/0', null],
    ['percent', 0, 0, '0/0', null],
    ['earned', 2, 0, '2/0', null],
    ['both', 2, 0, '2/0', null],
  ])('%s of %s/%s', (shows, earned, max, main, second) => {
    expect(stampTexts(shows, earned, max)).toEqual({ main, second });
  });
});

describe('the Shows choices', () => {
  it('offers each form with the numbers of the paper, and none without a maximum', () => {
    expect(showsOptions(7.5, 10).map((o) => `${o.shows}: ${o.label}`)).toEqual([
      'score: 7.5/10',
      'earned: 7.5',
      'percent: 75%',
      'both: Both',
    ]);
    expect(showsOptions(3, 0)).toEqual([]);
    expect([chosenShows('percentNumber'), chosenShows('both')]).toEqual(['percent', 'both']);
  });
});

describe('stamp ink', () => {
  it.each<[TotalStyle['color'], number, number, string]>([
    ['brand', 1, 2, '#D66A38'],
    ['red', 1, 2, '#C53030'],
    ['blue', 1, 2, '#1D4ED8'],
    ['black', 1, 2, '#1F2937'],
    ['result', 5, 10, '#2F855A'],
    ['result', 4.99, 10, '#C53030'],
    ['result', 0, 0, '#C53030'],
  ])('%s at %s/%s', (color, earned, max, ink) => {
    expect(stampColor(color, earned, max)).toBe(ink);
  });

  it('prints in black whatever colour was chosen', () => {
    const style = { ...defaultTotalStyle, color: 'result' as const };
    expect(stampDrawing({ style, earned: 9, max: 10, medium: 'print', blackInk: true }).ink).toBe('#000000');
  });
});

describe('stamp shapes', () => {
  const draw = (
    look: TotalStyle['look'],
    shows: TotalStyle['shows'],
    medium: 'screen' | 'print',
    earned = 7,
    max = 10,
  ) => stampDrawing({ style: { ...defaultTotalStyle, look, shows }, earned, max, medium });
  const lines = (d: ReturnType<typeof draw>) => d.texts.map((t) => [t.text, t.y, Number(t.size.toFixed(3))]);

  it('lays a ring out with one or two lines, on screen and in print', () => {
    expect(lines(draw('ring', 'score', 'screen'))).toEqual([
      ['TOTAL', 42, 16],
      ['7/10', 66, 22],
    ]);
    expect(lines(draw('ring', 'both', 'screen'))).toEqual([
      ['TOTAL', 36, 13],
      ['7/10', 59, 21],
      ['70%', 77, 13],
    ]);
    expect(lines(draw('ring', 'score', 'print'))).toEqual([
      ['TOTAL', 43, 7.5],
      ['7/10', 62, 15],
    ]);
    expect(lines(draw('ring', 'both', 'print'))).toEqual([
      ['TOTAL', 40, 7],
      ['7/10', 57, 14],
      ['70%', 70, 9],
    ]);
    // A long score shrinks to fit the ring: 80 / (0.6 × 10).
    expect(lines(draw('ring', 'score', 'screen', 12.5, 100.5))[1]).toEqual(['12.5/100.5', 66, 13.333]);
    expect([draw('ring', 'score', 'screen').rotate, draw('ring', 'score', 'print').rotate]).toEqual([-2.3, -3.4]);
    expect(draw('ring', 'score', 'print').texts[0]!.letterSpacing).toBe(0.8);
  });

  it.each<[TotalStyle['look'], TotalStyle['shows'], number, number, number]>([
    ['box', 'score', 64, 45, 1], // 0.6 × 4 × 20 = 48
    ['box', 'earned', 56, 45, 1], // at least 40 wide inside
    ['box', 'both', 64, 58, 1],
    ['plain', 'score', 75.2, 33, 0],
    ['plain', 'both', 75.2, 50, 0],
  ])('%s showing %s is %s × %s', (look, shows, width, height, frames) => {
    const d = draw(look, shows, 'screen');
    expect([Number(d.width.toFixed(3)), d.height, d.frames.length]).toEqual([width, height, frames]);
    expect(d.texts.every((t) => t.x === d.width / 2)).toBe(true);
  });
});

describe('stamp width', () => {
  const screen = (width: number): StampMedia => ({
    medium: 'screen',
    box: { width: px(width), height: px(width * 1.414) },
  });
  const print = (width: number, markerScale = 1): StampMedia => ({
    medium: 'print',
    box: { width: mm(width), height: mm(width * 1.414) },
    markerScale,
  });
  const inBox = (look: TotalStyle['look'], drawingWidth: number, size: TotalStyle['size'], media: StampMedia) =>
    Number((stampWidth(look, drawingWidth, size, media) * media.box.width).toFixed(2));

  it.each<[string, TotalStyle['look'], number, TotalStyle['size'], StampMedia, number]>([
    ['a small screen page holds the ring at 56 px', 'ring', 100, 'medium', screen(200), 56],
    ['a mid-sized page takes 15 % of its width', 'ring', 100, 'medium', screen(500), 75],
    ['a large page holds the ring at 104 px', 'ring', 100, 'medium', screen(1200), 104],
    ['small and large', 'ring', 100, 'small', screen(1200), 78],
    ['large', 'ring', 100, 'large', screen(500), 97.5],
    ['a box grows with its text', 'box', 64, 'medium', screen(500), 48],
    // 112 pt = 39.51 mm; 156 pt = 55.03 mm; 25 % of 180 mm = 45 mm.
    ['print on a narrow page: 112 pt', 'ring', 100, 'medium', print(100), 39.51],
    ['print takes 25 % of the page width', 'ring', 100, 'medium', print(180), 45],
    ['print on a wide page: 156 pt', 'ring', 100, 'medium', print(297), 55.03],
    ['print draws the box at 15/22', 'box', 64, 'medium', print(180), 19.64],
    ['the marker size scales the stamp', 'ring', 100, 'medium', print(180, 1.5), 67.5],
  ])('%s', (_case, look, drawingWidth, size, media, expected) => {
    expect(inBox(look, drawingWidth, size, media)).toBe(expected);
  });
});
