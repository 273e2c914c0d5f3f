import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MarksLayer } from './MarksLayer';
import type { OverlayItem } from './overlay/pageMarks';
import { fraction, px } from './overlay/units';

const box = { width: px(400), height: px(600) };
const mark: OverlayItem = {
  kind: 'mark',
  index: 2,
  at: { x: fraction(0.5), y: fraction(0.5) },
  glyph: 'tick',
  glyphSize: fraction(0.034),
  score: { text: '3/4', x: fraction(0.53), y: fraction(0.5), size: fraction(0.024), anchor: 'start' },
  ink: '#2F855A',
  label: 'Question 2: 3 of 4',
};

afterEach(cleanup);

function layer(interactive = true) {
  const onDrop = vi.fn();
  const onOpen = vi.fn();
  render(<MarksLayer items={[mark]} box={box} interactive={interactive} onDrop={onDrop} onOpen={onOpen} />);
  return { onDrop, onOpen };
}

// The layer sits at the page's top-left corner, so client coordinates are page pixels.
function press(target: Element, path: [number, number][]) {
  const [start, ...rest] = path;
  fireEvent.pointerDown(target, { pointerId: 1, button: 0, clientX: start![0], clientY: start![1] });
  for (const [x, y] of rest) fireEvent.pointerMove(target, { pointerId: 1, clientX: x, clientY: y });
  const [x, y] = path.at(-1)!;
  fireEvent.pointerUp(target, { pointerId: 1, clientX: x, clientY: y });
}

describe('pressing a mark on the page', () => {
  it.each<[string, [number, number][], { open: boolean; drop?: { x: number; y: number } }]>([
    ['a press that stays put opens its panel', [[200, 300]], { open: true }],
    [
      'a shaky press of 3 px still opens it',
      [
        [200, 300],
        [203, 300],
      ],
      { open: true },
    ],
    [
      '4 px of travel is a drag, dropped where the pointer is let go',
      [
        [200, 300],
        [204, 300],
        [100, 150],
      ],
      { open: false, drop: { x: 0.25, y: 0.25 } },
    ],
    [
      'a drag that comes back to where it started is still a drag',
      [
        [200, 300],
        [220, 300],
        [200, 300],
      ],
      { open: false, drop: { x: 0.5, y: 0.5 } },
    ],
    [
      'let go outside the page, it stays on the page',
      [
        [200, 300],
        [500, -40],
      ],
      { open: false, drop: { x: 1, y: 0 } },
    ],
  ])('%s', (_name, path, expected) => {
    const { onDrop, onOpen } = layer();
    press(screen.getByRole('button', { name: 'Question 2: 3 of 4' }), path);
    expect(onOpen).toHaveBeenCalledTimes(expected.open ? 1 : 0);
    if (expected.drop)
      expect(onDrop).toHaveBeenCalledWith(expect.objectContaining({ kind: 'mark', index: 2 }), expected.drop);
    else expect(onDrop).not.toHaveBeenCalled();
  });

  it('follows the pointer while dragged', () => {
    layer();
    const item = screen.getByRole('button', { name: 'Question 2: 3 of 4' });
    fireEvent.pointerDown(item, { pointerId: 1, button: 0, clientX: 200, clientY: 300 });
    fireEvent.pointerMove(item, { pointerId: 1, clientX: 230, clientY: 280 });
    expect(item.getAttribute('transform')).toBe('translate(30 -20)');
  });

  it('Enter on a focused mark opens its panel, for those who do not use a pointer', () => {
    const { onOpen } = layer();
    fireEvent.keyDown(screen.getByRole('button', { name: 'Question 2: 3 of 4' }), { key: 'Enter' });
    expect(onOpen).toHaveBeenCalledWith(expect.objectContaining({ index: 2 }), { x: 200, y: 300 });
  });

  it('a paper that cannot be reviewed shows its marks but offers nothing to press', () => {
    const { onDrop, onOpen } = layer(false);
    expect(screen.queryByRole('button')).toBeNull();
    const item = screen.getByRole('img', { name: 'Question 2: 3 of 4' });
    press(item, [
      [200, 300],
      [100, 100],
    ]);
    expect(onOpen).not.toHaveBeenCalled();
    expect(onDrop).not.toHaveBeenCalled();
  });
});
