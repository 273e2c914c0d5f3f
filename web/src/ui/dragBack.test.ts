import { describe, expect, it } from 'vitest';
import { goesBack, releaseVelocity } from './dragBack';

describe('drag back', () => {
  it.each([
    ['past a third of the width', { distance: 121, width: 360, velocity: 0 }, true],
    ['exactly a third, slowly', { distance: 120, width: 360, velocity: 0.1 }, false],
    ['a fast flick over more than 24 px', { distance: 25, width: 360, velocity: 0.6 }, true],
    ['a fast flick of only 24 px', { distance: 24, width: 360, velocity: 2 }, false],
    ['exactly 0.5 px/ms', { distance: 60, width: 360, velocity: 0.5 }, false],
    ['moving left at the end', { distance: 100, width: 360, velocity: -1 }, false],
  ])('%s → %s', (_label, release, back) => {
    expect(goesBack(release)).toBe(back);
  });

  it('reads the speed from the last 100 ms only', () => {
    // 300 ms of slow drag, then a flick of 80 px in 50 ms.
    const samples = [
      { x: 0, t: 0 },
      { x: 10, t: 150 },
      { x: 20, t: 300 },
      { x: 100, t: 350 },
    ];
    expect(releaseVelocity(samples)).toBeCloseTo(1.6);
    expect(releaseVelocity([{ x: 5, t: 10 }])).toBe(0);
    expect(releaseVelocity([])).toBe(0);
  });
});
