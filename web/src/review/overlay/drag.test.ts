import { describe, expect, it } from 'vitest';
import { type PointerAt, movePress, releasePress, startPress } from './drag';
import { px } from './units';

const at = (x: number, y: number): PointerAt => ({ x: px(x), y: px(y) });
const box = { width: px(400), height: px(600) };

describe('pressing an overlay item', () => {
  it.each<[string, PointerAt[], PointerAt, unknown]>([
    ['a press that stays put opens the panel', [], at(100, 100), { kind: 'open' }],
    ['a wobble under 4 px is still a click', [at(102, 102)], at(102.5, 102), { kind: 'open' }],
    ['4 px is a drag', [], at(104, 100), { kind: 'drop', x: 0.26, y: 100 / 600 }],
    ['a drag back to the start is still a drag', [at(150, 150)], at(100, 100), { kind: 'drop', x: 0.25, y: 100 / 600 }],
    ['a drop outside the page lands on its edge', [at(200, 200)], at(-30, 900), { kind: 'drop', x: 0, y: 1 }],
    ['a drop past the right edge', [], at(450, -5), { kind: 'drop', x: 1, y: 0 }],
  ])('%s', (_case, moves, end, expected) => {
    const press = moves.reduce(movePress, startPress(at(100, 100)));
    expect(releasePress(press, end, box)).toEqual(expected);
  });
});
