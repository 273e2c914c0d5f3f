import { describe, expect, it } from 'vitest';
import {
  type DropLayout,
  type PointerKind,
  type Press,
  clickSwallowed,
  dropAt,
  edgeScroll,
  groupLocked,
  press,
  pressHeld,
  pressMoved,
} from './drag';
import type { StackGroup, StackSession } from './model';
import { testGroup, testSession } from './testStack';

type Step = ['move', number, number] | ['hold', number];

/** Runs a press from (100, 100) at time 0 through moves `[dx, t]` and hold timers `[t]`. */
function run(kind: PointerKind, steps: Step[]): Press['state'] {
  let p = press(kind, { x: 100, y: 100 }, 0);
  for (const step of steps)
    p = step[0] === 'move' ? pressMoved(p, { x: 100 + step[1], y: 100 }, step[2]) : pressHeld(p, step[1]);
  return p.state;
}

describe('when a press becomes a drag', () => {
  it.each<[string, PointerKind, Step[], Press['state']]>([
    ['a mouse moved 6 px is still a click', 'mouse', [['move', 6, 50]], 'pressed'],
    ['a mouse moved past 6 px drags', 'mouse', [['move', 7, 50]], 'dragging'],
    [
      'a mouse that went past 6 px and came back still drags',
      'mouse',
      [
        ['move', 8, 50],
        ['move', 0, 60],
      ],
      'dragging',
    ],
    [
      'a pen is a pointer like the mouse',
      'pen',
      [
        ['move', 4, 20],
        ['move', 9, 30],
      ],
      'dragging',
    ],
    ['a mouse held still never drags', 'mouse', [['hold', 1000]], 'pressed'],
    ['a finger held 249 ms has not started', 'touch', [['hold', 249]], 'pressed'],
    ['a finger held 250 ms drags', 'touch', [['hold', 250]], 'dragging'],
    [
      'a finger wandering 6 px during the hold still drags',
      'touch',
      [
        ['move', 6, 100],
        ['hold', 250],
      ],
      'dragging',
    ],
    [
      'a finger moving 7 px before the hold scrolls',
      'touch',
      [
        ['move', 7, 100],
        ['hold', 250],
      ],
      'abandoned',
    ],
    [
      'a finger that scrolled and came back does not drag',
      'touch',
      [
        ['move', 20, 100],
        ['move', 0, 200],
        ['hold', 400],
      ],
      'abandoned',
    ],
    [
      'a finger moving away after the hold drags, even before the timer fired',
      'touch',
      [['move', 40, 260]],
      'dragging',
    ],
    ['a finger moving far at once, before the hold, scrolls', 'touch', [['move', 40, 10]], 'abandoned'],
  ])('%s', (_, kind, steps, state) => {
    expect(run(kind, steps)).toBe(state);
  });
});

describe('the click that ends a drop', () => {
  it.each([
    [null, 5, false],
    [1000, 1000, true],
    [1000, 1299, true],
    [1000, 1300, false],
  ] as const)('after a drop at %s, a click at %s is swallowed: %s', (droppedAt, now, swallowed) => {
    expect(clickSwallowed(droppedAt, now)).toBe(swallowed);
  });
});

describe('scrolling while a page is carried to an edge', () => {
  // An area from y 100 to 700.
  it.each([
    ['in the middle', 400, 0],
    ['just outside the top zone', 148, 0],
    ['just inside the top zone', 147, -1],
    ['halfway into the top zone', 124, -8],
    ['at the top edge', 100, -16],
    ['above the area', 20, -16],
    ['halfway into the bottom zone', 676, 8],
    ['below the area', 790, 16],
  ])('%s (y %i) scrolls %i px', (_, y, step) => {
    expect(edgeScroll(y, 100, 700)).toBe(step);
  });
});

// Two groups of 64 × 90 thumbnails, 10 px apart, each row 400 px wide:
// group a holds a1, a2, a3 on y 10-100; group b holds b1 on y 210-300.
const thumb = (left: number, top: number) => ({ left, top, right: left + 64, bottom: top + 90 });
const layout: DropLayout = {
  groups: [
    {
      key: 'a',
      rect: { left: 0, top: 0, right: 400, bottom: 110 },
      pages: ['a1', 'a2', 'a3'].map((id, i) => ({ id, rect: thumb(10 + i * 74, 10) })),
    },
    { key: 'b', rect: { left: 0, top: 200, right: 400, bottom: 310 }, pages: [{ id: 'b1', rect: thumb(10, 210) }] },
  ],
};

describe('where a dragged page lands', () => {
  it.each([
    ["left of a1's centre: before it", 'b1', 30, 50, 'a', 0, 7],
    ["right of a1's centre: after it", 'b1', 50, 50, 'a', 1, 77],
    ['just into a2, left of its centre: before a2', 'b1', 86, 50, 'a', 1, 81],
    ['in the gap after a1: still counts as a1', 'b1', 78, 50, 'a', 1, 77],
    ["the empty end of the row: at the group's end", 'b1', 300, 50, 'a', 3, 225],
    ["below the thumbnails in the row: at the group's end", 'b1', 120, 105, 'a', 3, 225],
    ["its own group's third page, right side: after it", 'a1', 200, 50, 'a', 3, 225],
    ['forward to the front of its own group', 'a3', 30, 50, 'a', 0, 7],
    ['into the other group, before its page', 'a2', 30, 250, 'b', 0, 7],
  ] as const)('%s', (_, pageId, x, y, toKey, index, barX) => {
    expect(dropAt(layout, pageId, { x, y })).toMatchObject({ toKey, index, bar: { x: barX } });
  });

  it.each([
    ['onto its own left half', 'a1', 30, 50],
    ['onto its own right half', 'a1', 50, 50],
    ['before the page after it', 'a1', 86, 50],
    ['to the end of its group while already last', 'a3', 300, 50],
    ['between the groups', 'b1', 30, 160],
    ['beside the list', 'b1', 500, 50],
  ] as const)('stays where it is when let go %s', (_, pageId, x, y) => {
    expect(dropAt(layout, pageId, { x, y })).toBeNull();
  });

  it('gives the bar the height of the page it sits beside', () => {
    expect(dropAt(layout, 'a1', { x: 30, y: 250 })!.bar).toEqual({ x: 7, top: 210, bottom: 300 });
  });
});

describe('what holds a group still', () => {
  const session = testSession;
  const group = (extra: Partial<StackGroup> = {}) =>
    testGroup('g', ['p1', 'p2'], { studentId: 'stu_a', confidence: 1, ...extra });

  it.each<[string, Partial<StackGroup>, Partial<StackSession>, boolean]>([
    ['a settled group', {}, {}, false],
    ['the Mark run uploading', {}, { markAllPhase: 'uploading' }, true],
    ['the Mark run keeping', {}, { markAllPhase: 'keeping' }, true],
    ['its pupil uploading', {}, { markAllUploading: ['stu_a'] }, true],
    ['another pupil uploading', {}, { markAllUploading: ['stu_b'] }, false],
    ['being kept', { studentId: null }, { keeping: ['p1'] }, true],
    ['identifying with a template', { identifying: true }, {}, false],
    ['identifying without a template', { identifying: true }, { paper: null }, true],
  ])('%s: %s', (_, g, s, locked) => {
    expect(groupLocked(group(g), session(s))).toBe(locked);
  });
});
