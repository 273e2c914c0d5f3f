/**
 * Small simulated stacks for unit tests of the cut and of the stack, each a
 * handful of pages showing one hard case of real stacks, with the page
 * measures the client computes from them. Made once per run and shared.
 */
import { type PageMeasureLike, measureStack } from './sessionRun';
import { type SimClass, type SimulateOptions, simulateClass } from './simulate';

export interface Fixture {
  sim: SimClass;
  /** The fingerprint (and ink, where the client measures it) of each page, by stack position. */
  measures: (PageMeasureLike | null)[];
}

const made = new Map<string, Fixture>();

/** The simulated stack of these options and its page measures. */
export function fixture(options: SimulateOptions): Fixture {
  const key = JSON.stringify(options);
  let found = made.get(key);
  if (!found) {
    const sim = simulateClass(options);
    found = { sim, measures: measureStack(sim, true) };
    made.set(key, found);
  }
  return found;
}

export const fixtures = {
  /** Three pupils' two-page papers scanned on both sides: a blank back after every sheet. */
  duplexBacks: () => fixture({ seed: 2, pupils: 3, pageCount: 2, fault: 'duplex' }),
  /** Five pupils' two-page papers, both pages written full. */
  heavyTwoPage: () => fixture({ seed: 4, pupils: 5, pageCount: 2, diligence: { min: 0.85, max: 1 } }),
  /** Three six-page papers, one with a sheet fed twice in its middle. */
  repeatedInSixPages: () => fixture({ seed: 2, pupils: 3, pageCount: 6, fault: 'repeatedSheet', faultyPapers: 1 }),
  /** Four three-page papers in feeder loads of five sheets, each load ending inside a paper. */
  acrossLoads: () => fixture({ seed: 5, pupils: 4, pageCount: 3, fault: 'twoLoads', loadSize: 5 }),
  /** Three two-page papers, one of them scanned twice. */
  paperTwice: () => fixture({ seed: 2, pupils: 3, pageCount: 2, fault: 'paperTwice', faultyPapers: 1 }),
  /** Two four-page papers, one with two later sheets the wrong way round (1, 2, 4, 3). */
  outOfOrder: () => fixture({ seed: 2, pupils: 2, pageCount: 4, fault: 'outOfOrder', faultyPapers: 1 }),
};
