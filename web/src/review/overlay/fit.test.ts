import { describe, expect, it } from 'vitest';
import { containedBox } from './fit';
import { px } from './units';

describe('the page inside its image element', () => {
  it.each([
    ['an element the image fills', [400, 600], [800, 1200], { left: 0, top: 0, width: 400, height: 600 }],
    [
      'a tall element leaves bands above and below',
      [400, 1000],
      [800, 1200],
      { left: 0, top: 200, width: 400, height: 600 },
    ],
    ['a wide element leaves bands beside', [1000, 600], [800, 1200], { left: 300, top: 0, width: 400, height: 600 }],
    [
      'an image not loaded yet is an A4 page',
      [595.28, 841.89],
      null,
      { left: 0, top: 0, width: 595.28, height: 841.89 },
    ],
    ['an element with no size has no page box', [0, 0], [800, 1200], { left: 0, top: 0, width: 0, height: 0 }],
  ] as const)('%s', (_name, [w, h], natural, expected) => {
    const box = containedBox({ width: px(w), height: px(h) }, natural && { width: natural[0], height: natural[1] });
    for (const [k, v] of Object.entries(expected)) expect(box[k as keyof typeof box]).toBeCloseTo(v, 6);
  });
});
