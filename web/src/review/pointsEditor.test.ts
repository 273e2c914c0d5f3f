import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { delayedSave, keepPoints, pointsStep, presets } from './pointsEditor';

describe('steps and presets', () => {
  it.each<[number, number, [string, number][]]>([
    [
      1,
      0.25,
      [
        ['None', 0],
        ['Half', 0.5],
        ['Full', 1],
      ],
    ],
    [
      3,
      0.5,
      [
        ['None', 0],
        ['Half', 1.5],
        ['Full', 3],
      ],
    ],
    [
      2,
      0.5,
      [
        ['None', 0],
        ['Half', 1],
        ['Full', 2],
      ],
    ],
    [
      1.99,
      0.25,
      [
        ['None', 0],
        ['Half', 1],
        ['Full', 1.99],
      ],
    ],
    [
      0.01,
      0.25,
      [
        ['None', 0],
        ['Full', 0.01],
      ],
    ],
    [
      0,
      0.25,
      [
        ['None', 0],
        ['Full', 0],
      ],
    ],
  ])('worth %s: steps of %s, presets %j', (possible, step, expected) => {
    expect(pointsStep(possible)).toBe(step);
    expect(presets(possible).map((p) => [p.label, p.value])).toEqual(expected);
  });

  it.each<[number, number, number]>([
    [-0.25, 1, 0],
    [1.25, 1, 1],
    [0.3333, 1, 0.33],
    [2.005, 3, 2.01],
  ])('%s on a question worth %s is kept as %s', (value, possible, kept) => {
    expect(keepPoints(value, possible)).toBe(kept);
  });
});

describe('saving after the clicking pauses', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends only the last of quick changes, 500 ms after it', () => {
    const save = vi.fn();
    const saver = delayedSave(save);
    saver.change(1);
    vi.advanceTimersByTime(400);
    saver.change(1.5);
    vi.advanceTimersByTime(499);
    expect(save).not.toHaveBeenCalled();
    expect(saver.pending).toBe(true);
    vi.advanceTimersByTime(1);
    expect(save.mock.calls).toEqual([[1.5]]);
    expect(saver.pending).toBe(false);
  });

  it('sends a waiting change at once on closing, and not again when the delay runs out', () => {
    const save = vi.fn();
    const saver = delayedSave(save);
    saver.change(2);
    saver.flush();
    expect(save.mock.calls).toEqual([[2]]);
    vi.advanceTimersByTime(1000);
    saver.flush();
    expect(save.mock.calls).toEqual([[2]]);
  });
});
