/**
 * Seeded randomness for the simulated stacks: every page, pen stroke and
 * scanner effect follows from the stack's seed, so a failing fixture fails
 * the same way on every run.
 */

export interface Random {
  /** Uniform in [0, 1). */
  next(): number;
  /** Uniform in [low, high). */
  between(low: number, high: number): number;
  /** An integer in [low, high], both included. */
  int(low: number, high: number): number;
  chance(p: number): boolean;
  pick<T>(items: readonly T[]): T;
  /** Approximately normal with mean 0 and deviation 1. */
  normal(): number;
}

/** A seed for a named part of the simulation, so adding a part never shifts the others. */
export function derive(seed: number, ...parts: (string | number)[]): number {
  let h = (seed ^ 0x9e3779b9) >>> 0;
  for (const part of parts) {
    const text = String(part);
    for (let i = 0; i < text.length; i++) {
      h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
    }
    h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d) >>> 0;
    h = Math.imul(h ^ 0x7f, 0x297a2d39) >>> 0;
  }
  return (h ^ (h >>> 16)) >>> 0;
}

const sqrt3 = Math.sqrt(3);

export function random(seed: number): Random {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = Math.imul(state ^ (state >>> 15), state | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    between: (low, high) => low + (high - low) * next(),
    int: (low, high) => low + Math.floor((high - low + 1) * next()),
    chance: (p) => next() < p,
    pick: (items) => items[Math.floor(items.length * next())]!,
    // Sum of uniforms: cheap, bounded and close enough to normal for sensor noise and jitter.
    normal: () => (next() + next() + next() + next() - 2) * sqrt3,
  };
}
