import { describe, expect, it } from 'vitest';
import { scoreRun } from './accuracy';
import { type Outcome, measureStack, runSession } from './sessionRun';
import { truthOf } from './sheets';
import { type SimClass, type TruePaper, simulateClass } from './simulate';

/**
 * Eight pages: paper A (pupil 0) on 0-1, a foreign blank sheet on 2, paper B
 * (pupil 1) on 3-4, paper C (pupil 2) on 5-7 with its exam pages 0, 2, 1.
 */
function fixture(): SimClass {
  const truth = truthOf;
  const truths = [
    truth({ pupil: 0, position: 0 }),
    truth({ pupil: 0, position: 1 }),
    truth({ blank: true, foreign: true }),
    truth({ pupil: 1, position: 0 }),
    truth({ pupil: 1, position: 1 }),
    truth({ pupil: 2, position: 0 }),
    truth({ pupil: 2, position: 2 }),
    truth({ pupil: 2, position: 1 }),
  ];
  const papers: TruePaper[] = [
    { pupil: 0, copy: 0, pages: [0, 1], positions: [0, 1], ordered: [0, 1] },
    { pupil: 1, copy: 0, pages: [3, 4], positions: [0, 1], ordered: [3, 4] },
    { pupil: 2, copy: 0, pages: [5, 6, 7], positions: [0, 2, 1], ordered: [5, 7, 6] },
  ];
  const pages = truths.map((t, index) => ({ index, truth: t }));
  return { pages, truth: { faults: [], papers } } as unknown as SimClass;
}

const out = (pages: number[], flagged = false): Outcome => ({
  where: 'stack',
  pages,
  studentId: null,
  flagged,
  firstPageFound: true,
});

describe('scoring where the papers ended up', () => {
  const cases: { name: string; outcomes: Outcome[]; expected: object }[] = [
    {
      name: 'every paper whole, the blank sheet set aside',
      outcomes: [out([0, 1]), out([3, 4]), out([5, 7, 6])],
      expected: { boundariesRight: 3, whole: 3, inOrder: 3, strayPages: 0, wrongUnflagged: 0 },
    },
    {
      name: 'the blank sheet going with a paper breaks no boundary',
      outcomes: [out([0, 1, 2]), out([3, 4]), out([5, 7, 6])],
      expected: { boundariesRight: 3, whole: 3, strayPages: 1 },
    },
    {
      name: 'two papers run together: one boundary missed',
      outcomes: [out([0, 1, 2, 3, 4]), out([5, 7, 6])],
      expected: { boundariesRight: 2, wrongUnflagged: 1, whole: 1 },
    },
    {
      name: 'a cut inside a paper the truth lacks, flagged',
      outcomes: [out([0, 1]), out([3, 4]), out([5], true), out([7, 6])],
      expected: { boundariesRight: 2, wrongFlagged: 1, wrongUnflagged: 0, whole: 2 },
    },
    {
      name: 'a whole paper in stack order rather than exam order',
      outcomes: [out([0, 1]), out([3, 4]), out([5, 6, 7])],
      expected: { boundariesRight: 3, whole: 3, inOrder: 2 },
    },
    {
      name: 'the first sheet of a paper put onto the paper before',
      outcomes: [out([0, 1, 3]), out([4]), out([5, 7, 6])],
      expected: { boundariesRight: 2, wrongUnflagged: 1, whole: 1 },
    },
  ];
  it.each(cases)('$name', ({ outcomes, expected }) => {
    expect(scoreRun(fixture(), { outcomes, setAside: [2] })).toMatchObject({ papers: 3, ...expected });
  });
});

describe('a stack through a scan session', () => {
  it('ends with every paper of a clean stack whole, in order and named by the stand-in', async () => {
    const sim = simulateClass({ seed: 8, pupils: 3, pageCount: 2 });
    const run = await runSession(sim, measureStack(sim), { batch: { min: 2, max: 3 } });
    expect(run.outcomes.map((o) => o.studentId)).toEqual(['pupil-0', 'pupil-1', 'pupil-2']);
    expect(run.outcomes.flatMap((o) => o.pages).sort()).toEqual(sim.pages.map((p) => p.index));
    expect(scoreRun(sim, run)).toMatchObject({ papers: 3, boundariesRight: 3, whole: 3, inOrder: 3 });
  });
});
