import { describe, expect, it } from 'vitest';
import { fixtures } from './fixtures';

// The fixtures are what unit tests elsewhere rest on: each must keep showing its case.
describe('the small stacks', () => {
  it('give every page a measure, made once', () => {
    const a = fixtures.paperTwice();
    expect(fixtures.paperTwice()).toBe(a);
    expect(a.measures).toHaveLength(a.sim.pages.length);
    expect(a.measures.every((m) => m !== null && m.fingerprint.length === 816)).toBe(true);
  });

  it('show the case they are named for', () => {
    const duplex = fixtures.duplexBacks().sim;
    expect(duplex.pages.map((p) => p.truth.blank)).toEqual(duplex.pages.map((_, i) => i % 2 === 1));

    const repeated = fixtures.repeatedInSixPages().sim;
    const again = repeated.pages.find((p) => p.truth.repeat)!;
    expect(again.truth.position).toBeGreaterThan(0);
    expect(again.truth.position).toBeLessThan(5);

    const loads = fixtures.acrossLoads().sim;
    expect(loads.loads.length).toBeGreaterThanOrEqual(2);
    expect(loads.loads[1]![0]!.truth.position).toBeGreaterThan(0);

    expect(fixtures.paperTwice().sim.truth.papers.filter((p) => p.copy === 1)).toHaveLength(1);
    expect(fixtures.outOfOrder().sim.truth.papers.map((p) => p.positions)).toContainEqual([0, 1, 3, 2]);
    expect(fixtures.heavyTwoPage().sim.paper.pageCount).toBe(2);
  });
});
