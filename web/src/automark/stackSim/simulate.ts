/**
 * A class's stack as a school's copier or feeder delivers it: every pupil's
 * copy of the exam filled in by hand, scanned with the scanner's effects,
 * with the faults real stacks carry, and the truth about every page.
 */
import { type Fingerprint, fingerprintFromPixels } from '../fingerprint';
import { type ExpectedPaper, type PaperTemplate, paperTemplate } from '../paperTemplate';
import { designExam, makeSchool } from './exam';
import { makeWriter } from './handwriting';
import { type Random, derive, random } from './random';
import { type SimImage, sheetHeightMm, sheetWidthMm } from './raster';
import { type Scanner, makeScanner } from './scanner';
import { type PageTruth, type Sheet, render, templateFingerprints, truthOf } from './sheets';

export { type PageTruth, templateFingerprints };

export type FaultType =
  /** Every paper whole and in order. */
  | 'clean'
  /** A later sheet of some papers is missing. */
  | 'missingLater'
  /** The first sheet (with the name) of some papers is missing. */
  | 'missingFirst'
  /** A blank sheet lies in the stack. */
  | 'foreignBlank'
  /** A sheet of another exam of the same school lies in the stack. */
  | 'foreignExam'
  /** A sheet of some papers went through the feeder twice. */
  | 'repeatedSheet'
  /** The stack came in several feeder loads (30 sheets each unless told), each split inside a paper. */
  | 'twoLoads'
  /** One-sided papers scanned on both sides: a blank back after every sheet, some showing the front through. */
  | 'duplex'
  /** Some pupils' sheets are out of order (1, 2, 4, 3). */
  | 'outOfOrder'
  /** Some papers were scanned twice. */
  | 'paperTwice';

export const faultTypes: readonly FaultType[] = [
  'clean',
  'missingLater',
  'missingFirst',
  'foreignBlank',
  'foreignExam',
  'repeatedSheet',
  'twoLoads',
  'duplex',
  'outOfOrder',
  'paperTwice',
];

export interface SimulateOptions {
  seed: number;
  /** Pupils in the class; as many as `names`, else 30. */
  pupils?: number;
  /** The pupils' names (a roster to match); made up unless given. */
  names?: readonly string[];
  /** Pages of the exam, 1 to 6; from the seed (2 to 5) unless given. */
  pageCount?: number;
  /** The faults the stack carries; 'clean' unless given. */
  fault?: FaultType | readonly FaultType[];
  /** Resolution the pages are drawn at; 50 unless given (about 400 x 600 pixels). */
  dpi?: number;
  /** How many pupils' papers carry a fault that hits single papers; a sixth of the class (at least 1) unless given. */
  faultyPapers?: number;
  /** How much the pupils write, 0 (nearly nothing) to 1 (every line); from nearly blank to full unless given. */
  diligence?: { min: number; max: number };
  /** How many pupils leave the name box empty; none unless given. */
  unnamed?: number;
  /** Sheets per feeder load when the stack comes in loads; 30 unless given. */
  loadSize?: number;
}

export interface SimPage {
  /** Position in the whole stack, over all loads. */
  readonly index: number;
  readonly truth: PageTruth;
  /** The scanned image, drawn on first use and kept. */
  readonly image: SimImage;
  /** Draws the scanned image afresh without keeping it (for long runs that only need each page once). */
  render(): SimImage;
}

/** One pupil's paper as it lies in the stack. */
export interface TruePaper {
  pupil: number;
  copy: number;
  /** Stack positions of its sheets in stack order; blank backs and foreign sheets are not part of it. */
  pages: number[];
  /** The exam page of each entry of `pages`. */
  positions: number[];
  /** `pages` in the paper's order: exam pages ascending, a repeated sheet right after its first pass. */
  ordered: number[];
}

export interface SimClass {
  /** The assessment's expected paper as the server sends it: stored fingerprints and the name box. */
  template: ExpectedPaper & { identityRegion: { x: number; y: number; width: number; height: number } };
  /** The template as the client decodes it. */
  paper: PaperTemplate;
  /** Pupils' names, by pupil number. */
  names: string[];
  loads: SimPage[][];
  /** All loads one after another. */
  pages: SimPage[];
  truth: { faults: FaultType[]; papers: TruePaper[] };
}

const firstNames = [
  'Ada',
  'Ben',
  'Cleo',
  'Dev',
  'Ema',
  'Finn',
  'Gia',
  'Hugo',
  'Iris',
  'Jonah',
  'Kai',
  'Lena',
  'Milo',
  'Nora',
  'Omar',
  'Pia',
  'Quinn',
  'Rosa',
  'Sami',
  'Tess',
  'Uma',
  'Vik',
  'Wren',
  'Xavi',
  'Yara',
  'Zeb',
];
const lastNames = [
  'Abbott',
  'Brennan',
  'Castillo',
  'Dawson',
  'Ellison',
  'Fischer',
  'Garcia',
  'Hart',
  'Ibsen',
  'Jovanovic',
  'Kowalski',
  'Lindqvist',
  'Moreau',
  'Nakamura',
  'Okafor',
  'Petrov',
];

function faultList(fault: SimulateOptions['fault']): FaultType[] {
  if (fault === undefined) return ['clean'];
  return typeof fault === 'string' ? [fault] : [...fault];
}

/** Splits `sheets` into loads of about `size` sheets, each split falling between two sheets of one paper. */
function splitLoads(sheets: readonly Sheet[], size: number): Sheet[][] {
  const samePaper = (a: Sheet | undefined, b: Sheet | undefined) =>
    a?.kind === 'exam' &&
    b?.kind === 'exam' &&
    a.truth.pupil === b.truth.pupil &&
    a.truth.copy === b.truth.copy &&
    !a.truth.foreign &&
    !b.truth.foreign;
  const cuts: number[] = [];
  for (let target = size; target < sheets.length; target += size) {
    // The nearest place at or after the target where the sheets either side belong to one paper.
    let at = target;
    while (at < sheets.length && !samePaper(sheets[at - 1], sheets[at])) at += 1;
    if (at < sheets.length && at > (cuts[cuts.length - 1] ?? 0)) cuts.push(at);
  }
  const loads: Sheet[][] = [];
  let from = 0;
  for (const cut of [...cuts, sheets.length]) {
    loads.push(sheets.slice(from, cut));
    from = cut;
  }
  return loads;
}

export function simulateClass(options: SimulateOptions): SimClass {
  const { seed } = options;
  const rng = random(derive(seed, 'class'));
  const faults = faultList(options.fault);
  const has = (f: FaultType) => faults.includes(f);
  const pupils = options.pupils ?? options.names?.length ?? 30;
  const dpi = options.dpi ?? 50;
  const pageCount = Math.min(6, Math.max(1, Math.round(options.pageCount ?? rng.int(2, 5))));
  const school = makeSchool(derive(seed, 'school'));
  const exam = designExam(school, derive(seed, 'exam'), pageCount);
  const other = designExam(school, derive(seed, 'other exam'), rng.int(1, 4));
  const scanner: Scanner = makeScanner(derive(seed, 'scanner'));

  const names = Array.from(
    { length: pupils },
    (_, p) =>
      `${firstNames[p % firstNames.length]} ${lastNames[(p * 7 + Math.floor(p / firstNames.length)) % lastNames.length]}`,
  );
  const unnamed = new Set(pickDistinct(rng, pupils, options.unnamed ?? 0));
  const writers = names.map((_, p) => makeWriter(rng, derive(seed, 'writer', p), !unnamed.has(p), options.diligence));
  const faulty = new Set(pickDistinct(rng, pupils, options.faultyPapers ?? Math.max(1, Math.round(pupils / 6))));

  const examSheet = (pupil: number, position: number, copy: number, repeat = false): Sheet => ({
    kind: 'exam',
    exam,
    position,
    writer: writers[pupil]!,
    name: names[pupil]!,
    truth: truthOf({ pupil, position, copy, repeat, named: position === 0 && writers[pupil]!.writesName }),
  });
  const foreignSheet = (): Sheet => {
    if (has('foreignExam') && (!has('foreignBlank') || rng.chance(0.5))) {
      const position = rng.int(0, other.pages.length - 1);
      const writer = makeWriter(rng, derive(seed, 'foreign writer', rng.int(0, 2 ** 31)), true);
      return {
        kind: 'exam',
        exam: other,
        position,
        writer,
        name: rng.pick(firstNames),
        truth: truthOf({ foreign: true, named: position === 0 }),
      };
    }
    return { kind: 'blank', truth: truthOf({ blank: true, foreign: true }) };
  };

  const papers: Sheet[][] = [];
  const seconds: { after: number; sheets: Sheet[] }[] = [];
  for (let pupil = 0; pupil < pupils; pupil++) {
    let order = Array.from({ length: pageCount }, (_, i) => i);
    const hit = faulty.has(pupil);
    if (hit && has('missingLater') && pageCount >= 2) order.splice(rng.int(1, pageCount - 1), 1);
    if (hit && has('missingFirst') && pageCount >= 2) order = order.filter((p) => p !== 0);
    // Two later sheets change places (1, 2, 4, 3); a paper of two has its sheets the wrong way round.
    if (hit && has('outOfOrder') && order.length >= 2) {
      const i = order.length >= 3 ? rng.int(1, order.length - 2) : 0;
      [order[i], order[i + 1]] = [order[i + 1]!, order[i]!];
    }
    const sheets = order.map((position) => examSheet(pupil, position, 0));
    // The feeder takes a sheet twice, inside the paper where it has a middle.
    if (hit && has('repeatedSheet') && sheets.length > 0) {
      const at = sheets.length >= 3 ? rng.int(1, sheets.length - 2) : rng.int(0, sheets.length - 1);
      const sheet = sheets[at] as Extract<Sheet, { kind: 'exam' }>;
      sheets.splice(at + 1, 0, examSheet(pupil, sheet.position, 0, true));
    }
    if (hit && (has('foreignBlank') || has('foreignExam'))) sheets.splice(rng.int(0, sheets.length), 0, foreignSheet());
    papers.push(sheets);
    if (hit && has('paperTwice')) {
      // The second scan lies right after the first, or further down the stack.
      const after = rng.chance(0.5) ? pupil : rng.int(pupil, pupils - 1);
      seconds.push({ after, sheets: order.map((position) => examSheet(pupil, position, 1)) });
    }
  }
  let sheets: Sheet[] = [];
  for (let pupil = 0; pupil < pupils; pupil++) {
    sheets.push(...papers[pupil]!);
    for (const second of seconds) if (second.after === pupil) sheets.push(...second.sheets);
  }
  if (has('duplex')) {
    sheets = sheets.flatMap((sheet) => {
      const through =
        sheet.kind === 'exam' && rng.chance(0.4) ? { of: sheet, strength: rng.between(0.03, 0.1) } : undefined;
      const back: Sheet = {
        kind: 'blank',
        truth: truthOf({ blank: true, pupil: sheet.truth.pupil, copy: sheet.truth.copy, foreign: sheet.truth.foreign }),
        showThrough: through,
      };
      return [sheet, back];
    });
  }

  const loadSheets = has('twoLoads') ? splitLoads(sheets, options.loadSize ?? 30) : [sheets];
  const all: SimPage[] = [];
  const loads = loadSheets.map((load) =>
    load.map((sheet) => {
      const page = simPage(all.length, sheet, scanner, dpi, derive(seed, 'scan', all.length));
      all.push(page);
      return page;
    }),
  );

  const fingerprints = templateFingerprints(exam, dpi);
  const box = exam.pages[0]!.nameBox!;
  const template = {
    pageCount,
    updatedAt: '2027-01-04T09:00:00.000Z',
    pages: fingerprints.map((fingerprint) => ({ fingerprint })),
    identityRegion: {
      x: box.x / sheetWidthMm,
      y: box.y / sheetHeightMm,
      width: box.w / sheetWidthMm,
      height: box.h / sheetHeightMm,
    },
  };
  return {
    template,
    paper: paperTemplate(template)!,
    names,
    loads,
    pages: all,
    truth: { faults, papers: truePapers(all) },
  };
}

function pickDistinct(rng: Random, count: number, wanted: number): number[] {
  const pool = Array.from({ length: count }, (_, i) => i);
  for (let i = pool.length - 1; i > 0; i--) {
    const j = rng.int(0, i);
    [pool[i], pool[j]] = [pool[j]!, pool[i]!];
  }
  return pool.slice(0, Math.min(count, Math.max(0, wanted)));
}

function truePapers(pages: readonly SimPage[]): TruePaper[] {
  const byKey = new Map<string, TruePaper>();
  for (const page of pages) {
    const { pupil, position, copy, foreign, blank } = page.truth;
    if (pupil === null || position === null || foreign || blank) continue;
    const key = `${pupil}/${copy}`;
    let paper = byKey.get(key);
    if (!paper) {
      paper = { pupil, copy, pages: [], positions: [], ordered: [] };
      byKey.set(key, paper);
    }
    paper.pages.push(page.index);
    paper.positions.push(position);
  }
  const papers = [...byKey.values()].sort((a, b) => a.pages[0]! - b.pages[0]!);
  for (const paper of papers) {
    // A stable sort keeps a repeated sheet right after its first pass.
    paper.ordered = paper.pages
      .map((page, i) => ({ page, position: paper.positions[i]! }))
      .sort((a, b) => a.position - b.position)
      .map((e) => e.page);
  }
  return papers;
}

function simPage(index: number, sheet: Sheet, scanner: Scanner, dpi: number, seed: number): SimPage {
  let kept: SimImage | undefined;
  return {
    index,
    truth: sheet.truth,
    get image() {
      kept ??= render(sheet, scanner, dpi, seed);
      return kept;
    },
    render: () => render(sheet, scanner, dpi, seed),
  };
}

/** The page's fingerprint as the client computes it from the scanned image. */
export function fingerprintOf(page: SimPage): Fingerprint {
  const { rgba, width, height } = page.image;
  return fingerprintFromPixels(rgba, width, height);
}
