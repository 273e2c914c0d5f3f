/**
 * Scoring where a simulated stack's papers ended up against its truth.
 *
 * Papers are the pupils' papers of the truth (a paper scanned twice is two
 * papers). Blank and foreign sheets belong to no paper: they neither make
 * nor break a boundary, and are counted apart when they went up with one.
 * A repeated sheet belongs to its paper. The boundary that opens paper P is
 * right when the cut made it (P's first page shares its outcome with no page
 * of an earlier paper) and made no cut the truth lacks inside P (all of P's
 * pages share that outcome). A paper is whole when one outcome holds exactly
 * its pages; it is in order when that outcome lists them in the paper's
 * order (exam pages ascending, a repeated sheet right after its first pass).
 */
import type { Outcome, SessionRun } from './sessionRun';
import type { SimClass } from './simulate';

export interface Score {
  papers: number;
  boundariesRight: number;
  /** Wrong boundaries of papers the teacher is told to check. */
  wrongFlagged: number;
  wrongUnflagged: number;
  whole: number;
  /** Whole papers whose pages are in the paper's order. */
  inOrder: number;
  /** Papers without their first sheet, and how many of them show "First page not found". */
  firstMissing: number;
  firstMissingFlagged: number;
  /** Blank or foreign sheets that went up (or wait in a group) with a paper. */
  strayPages: number;
  /** Blank pages the truth has, and how many of them were set aside. */
  blankPages: number;
  blankSetAside: number;
  /** Written pages that were set aside as blank. */
  writtenSetAside: number;
  /** Papers scanned twice, and how many of them wait in the stack as two groups to check, neither sent. */
  twice: number;
  twiceHeld: number;
}

export function emptyScore(): Score {
  return {
    papers: 0,
    boundariesRight: 0,
    wrongFlagged: 0,
    wrongUnflagged: 0,
    whole: 0,
    inOrder: 0,
    firstMissing: 0,
    firstMissingFlagged: 0,
    strayPages: 0,
    blankPages: 0,
    blankSetAside: 0,
    writtenSetAside: 0,
    twice: 0,
    twiceHeld: 0,
  };
}

export function addScores(a: Score, b: Score): Score {
  const sum = emptyScore();
  for (const key of Object.keys(sum) as (keyof Score)[]) sum[key] = a[key] + b[key];
  return sum;
}

export function scoreRun(sim: SimClass, run: SessionRun): Score {
  const score = emptyScore();
  const outcomeOf = new Map<number, Outcome>();
  for (const outcome of run.outcomes) for (const page of outcome.pages) outcomeOf.set(page, outcome);
  const paperOf = new Map<number, number>();
  sim.truth.papers.forEach((paper, k) => {
    for (const page of paper.pages) paperOf.set(page, k);
  });

  sim.truth.papers.forEach((paper, k) => {
    score.papers += 1;
    const first = outcomeOf.get(paper.pages[0]!);
    const opened = first?.pages.every((p) => (paperOf.get(p) ?? k) >= k) === true;
    const together = first !== undefined && paper.pages.every((p) => outcomeOf.get(p) === first);
    if (opened && together) score.boundariesRight += 1;
    else if (paper.pages.some((p) => outcomeOf.get(p)?.flagged)) score.wrongFlagged += 1;
    else score.wrongUnflagged += 1;

    const counted = first?.pages.filter((p) => paperOf.has(p)) ?? [];
    const whole = together && counted.length === paper.pages.length;
    if (whole) {
      score.whole += 1;
      if (counted.every((p, i) => p === paper.ordered[i])) score.inOrder += 1;
    }
    if (paper.positions[0] !== 0 && !paper.positions.includes(0)) {
      score.firstMissing += 1;
      if (first?.firstPageFound === false) score.firstMissingFlagged += 1;
    }
  });

  for (const second of sim.truth.papers.filter((p) => p.copy === 1)) {
    score.twice += 1;
    const first = sim.truth.papers.find((p) => p.pupil === second.pupil && p.copy === 0)!;
    const a = outcomeOf.get(first.pages[0]!);
    const b = outcomeOf.get(second.pages[0]!);
    if (a && b && a !== b && a.where === 'stack' && b.where === 'stack' && a.flagged && b.flagged) score.twiceHeld += 1;
  }

  for (const outcome of run.outcomes) {
    const owned = outcome.pages.some((p) => paperOf.has(p));
    if (owned) score.strayPages += outcome.pages.filter((p) => !paperOf.has(p)).length;
  }
  const aside = new Set(run.setAside);
  for (const page of sim.pages) {
    if (page.truth.blank) {
      score.blankPages += 1;
      if (aside.has(page.index)) score.blankSetAside += 1;
    } else if (aside.has(page.index)) score.writtenSetAside += 1;
  }
  return score;
}

/** For each paper whose opening boundary is wrong: where its pages went, page by page (pupil/exam page). */
export function wrongBoundaries(sim: SimClass, run: SessionRun): string[] {
  const outcomeOf = new Map<number, Outcome>();
  for (const outcome of run.outcomes) for (const page of outcome.pages) outcomeOf.set(page, outcome);
  const paperOf = new Map<number, number>();
  sim.truth.papers.forEach((paper, k) => {
    for (const page of paper.pages) paperOf.set(page, k);
  });
  const label = (p: number) => {
    const t = sim.pages[p]!.truth;
    if (t.blank) return `${p}:blank`;
    if (t.foreign) return `${p}:foreign`;
    return `${p}:${t.pupil}${t.copy ? "'" : ''}/${t.position}${t.repeat ? '+' : ''}`;
  };
  const lines: string[] = [];
  sim.truth.papers.forEach((paper, k) => {
    const first = outcomeOf.get(paper.pages[0]!);
    const opened = first?.pages.every((p) => (paperOf.get(p) ?? k) >= k) === true;
    const together = first !== undefined && paper.pages.every((p) => outcomeOf.get(p) === first);
    if (opened && together) return;
    const pieces = [...new Set(paper.pages.map((p) => outcomeOf.get(p)))].map((o) =>
      o ? `${o.where}${o.flagged ? ' (flagged)' : ''} [${o.pages.map(label).join(' ')}]` : 'nowhere',
    );
    lines.push(`pupil ${paper.pupil}${paper.copy ? ' (second copy)' : ''}: ${pieces.join(' + ')}`);
  });
  return lines;
}
