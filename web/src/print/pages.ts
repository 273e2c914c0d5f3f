/**
 * Which pages of the picked papers print, and in what order they go to the
 * printer: the page range, odd or even pages, reverse order, and the two
 * ways of printing on both sides of a sheet.
 */

/**
 * The pages a range text selects, ascending. Parts are split at commas; a
 * part is a number or two numbers joined by a hyphen (either way round);
 * other parts are ignored. Each range is cut to 1..`max`.
 */
export function parsePageRange(text: string, max: number): number[] {
  const chosen = new Set<number>();
  for (const part of text.split(',')) {
    const m = /^\s*(\d+)\s*(?:-\s*(\d+)\s*)?$/.exec(part);
    if (!m) continue;
    const a = Number(m[1]);
    const b = m[2] === undefined ? a : Number(m[2]);
    for (let p = Math.max(1, Math.min(a, b)); p <= Math.min(max, Math.max(a, b)); p++) chosen.add(p);
  }
  return [...chosen].sort((x, y) => x - y);
}

/** Keeps only what may be typed into the range field. */
export const rangeInput = (text: string): string => text.replace(/[^\d, -]/g, '');

export type Subset = 'all' | 'odd' | 'even';

export interface PageChoice {
  /** Null prints every page. */
  range: string | null;
  subset: Subset;
  reverse: boolean;
}

export const everyPage: PageChoice = { range: null, subset: 'all', reverse: false };

/** A printed sheet side: a page of the `paper`-th picked paper, or a blank. */
export type Sheet = { paper: number; page: number } | { paper: number; page: null };

export type Duplex = 'none' | 'manual' | 'swapped';

export interface PrintPlan {
  /** Everything, in the order it prints (fronts then backs with manual duplex). */
  sheets: Sheet[];
  /** With manual duplex: how many of `sheets` are fronts; the rest are backs. */
  fronts: number | null;
}

function chosenPages(pageCounts: readonly number[], choice: PageChoice): Sheet[] {
  const max = Math.max(0, ...pageCounts);
  const ranged = choice.range === null ? null : new Set(parsePageRange(choice.range, max));
  const list = pageCounts.flatMap((count, paper) =>
    Array.from({ length: count }, (_, i) => i + 1)
      .filter((page) => (ranged ? ranged.has(page) : true))
      .filter((page) => choice.subset === 'all' || (page % 2 === 1) === (choice.subset === 'odd'))
      .map((page) => ({ paper, page })),
  );
  return choice.reverse ? list.reverse() : list;
}

/** Fronts are the odd pages; backs the even ones, a blank standing behind a paper that ends on a front. */
function manualDuplex(pageCounts: readonly number[]): PrintPlan {
  const fronts: Sheet[] = [];
  const backs: Sheet[] = [];
  pageCounts.forEach((count, paper) => {
    for (let page = 1; page <= count; page++) (page % 2 === 1 ? fronts : backs).push({ paper, page });
    if (count % 2 === 1) backs.push({ paper, page: null });
  });
  while (backs.length > 0 && backs[backs.length - 1]!.page === null) backs.pop();
  return { sheets: [...fronts, ...backs], fronts: fronts.length };
}

/**
 * For a printer that prints a sheet's back first: each paper starts on its
 * own sheet (a blank ends an odd paper, except the last), and each pair goes
 * back first.
 */
function swappedPairs(list: readonly Sheet[]): Sheet[] {
  const padded: Sheet[] = [];
  list.forEach((sheet, i) => {
    padded.push(sheet);
    const ownCount = padded.filter((s) => s.paper === sheet.paper).length;
    const paperEnds = i + 1 < list.length && list[i + 1]!.paper !== sheet.paper;
    if (paperEnds && ownCount % 2 === 1) padded.push({ paper: sheet.paper, page: null });
  });
  const out: Sheet[] = [];
  for (let i = 0; i < padded.length; i += 2) {
    if (i + 1 < padded.length) out.push(padded[i + 1]!);
    out.push(padded[i]!);
  }
  return out;
}

/** The sheets to print for papers of `pageCounts` pages, in tray order. Manual duplex ignores the page choice. */
export function printPlan(pageCounts: readonly number[], choice: PageChoice, duplex: Duplex): PrintPlan {
  if (duplex === 'manual') return manualDuplex(pageCounts);
  const list = chosenPages(pageCounts, choice);
  return { sheets: duplex === 'swapped' ? swappedPairs(list) : list, fronts: null };
}
