/**
 * The sample feeder's rules: which papers it feeds, in which order and with
 * which pauses, and what the status line says on the way. The papers are the
 * sample content's; the feeder itself is simulated by the client.
 */
import { counted } from '../lib/format';

export interface FeedStep {
  url: string;
  /** Shown on the status line once the page is handed over (sample papers) or before it (demo stack). */
  status: string;
  /** Wait after this page before the next. */
  pauseMs: number;
  /** The demo overlay's progress; absent for sample papers. */
  sheet?: { sheet: number; sheets: number; side: 'front' | 'back'; page: number; pages: number };
}

export const demoFeedStarting = 'Feeding sheets…';
export const sampleFeedStarting = 'Scanning from the feeder…';
export const demoStackMissing = 'The demo scanner has no papers for this assessment.';
export const sampleFeederNote = 'The first Senior 6 PCB exam paper, in page order.';
export const demoScannerNote = 'Simulates a feeder scanning both sides.';
export const demoStackNote = (papers: number) =>
  papers === 0
    ? 'No papers are loaded for this assessment.'
    : `${counted(papers, 'paper', 'papers')} of 3 sheets are loaded, in no particular order.`;

const demoPagesPerPaper = 6;
const pauseAfterFront = 460;
const pauseAfterBack = 300;
const samplePause = 320;

export const demoPageUrl = (apiBase: string, paper: string, page: number) =>
  `${apiBase}/demo/gradewise-papers/${paper}/page_${String(page).padStart(2, '0')}.jpg`;

/** "Zoë  O'Brien-Smith" → "zoe-o-brien-smith": how demo paper names end. */
export function normalisedName(name: string): string {
  return name
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

/** "Lovelace Ada" → "ada-lovelace": the sample paper a pupil's name picks. */
export const samplePaperKey = (name: string) =>
  name
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== '')
    .sort()
    .join('-');

/** "ada-lovelace" → "Ada Lovelace". */
export const paperTitle = (paper: string) =>
  paper
    .split('-')
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(' ');

/** A demo school's stack, each paper's three sheets scanned on both sides; in a pupil's view only that pupil's papers. */
export function demoFeed(apiBase: string, stack: readonly string[], pupilName: string | null): FeedStep[] {
  const papers = pupilName === null ? stack : stack.filter((p) => p.endsWith(`-${normalisedName(pupilName)}`));
  const pages = papers.length * demoPagesPerPaper;
  const sheets = pages / 2;
  return papers.flatMap((paper, p) =>
    Array.from({ length: demoPagesPerPaper }, (_, i): FeedStep => {
      const page = p * demoPagesPerPaper + i + 1;
      const side = page % 2 === 1 ? 'front' : 'back';
      const sheet = Math.ceil(page / 2);
      return {
        url: demoPageUrl(apiBase, paper, i + 1),
        status: `Sheet ${sheet} of ${sheets} — ${side}`,
        pauseMs: side === 'front' ? pauseAfterFront : pauseAfterBack,
        sheet: { sheet, sheets, side, page, pages },
      };
    }),
  );
}

/** The sample papers (name and page count); in a pupil's view the one named after the pupil, when there is one. */
export function sampleFeed(
  apiBase: string,
  papers: readonly { name: string; pages: number }[],
  pupilName: string | null,
): FeedStep[] {
  const own = pupilName === null ? undefined : papers.find((p) => p.name === samplePaperKey(pupilName));
  const fed = own ? [own] : papers;
  return fed.flatMap((paper) =>
    Array.from(
      { length: paper.pages },
      (_, i): FeedStep => ({
        url: demoPageUrl(apiBase, paper.name, i + 1),
        status: fed.length > 1 ? `Scanned ${paperTitle(paper.name)} — page ${i + 1}` : `Scanned page ${i + 1}`,
        pauseMs: samplePause,
      }),
    ),
  );
}
