/**
 * What the print panel shows and can print, derived from its request and the
 * teacher's choices: the picked papers and their pages, the plan of sheets,
 * the titles, whether printing is possible and, when it is not, the sentence
 * the preview shows instead. Pure, so the panel only renders it.
 */
import { type RosterRow, rowKey } from '../domain/roster';
import { type PrintDocument, displayName, pupilId } from './candidates';
import { type PageSetup, pageSetups } from './documents';
import { type Duplex, type PageChoice, type PrintPlan, type Subset, parsePageRange, printPlan } from './pages';
import {
  type PrintRequest,
  initialPicks,
  lacksPositions,
  pageImages,
  requestDocument,
  requestRoster,
  sheetPaper,
} from './request';
import { type TableFor, type TableForOption, tableForOptions, tableRows } from './resultsTable';
import type { SheetPaper } from './sheets';
import { documentSubtitle, documentTitle } from './texts';

/** The teacher's choices in the panel. */
export interface PanelChoices {
  /** The picked pupils' ids, in tray order. */
  picked: readonly string[];
  pageMode: 'all' | 'range';
  rangeText: string;
  subset: Subset;
  reverse: boolean;
  duplex: Duplex;
  tableFor: TableFor;
  markerScale: number;
  blackInk: boolean;
  copies: number;
}

/**
 * The choices the panel opens with: the initial picks in stored tray order,
 * the one page a page's print button asks for, and the table's first "Print
 * for" option.
 */
export function initialChoices(
  request: PrintRequest,
  candidates: readonly RosterRow[],
  storedOrder: readonly string[],
): PanelChoices {
  const page = request.kind === 'paper' ? request.page : undefined;
  const forOptions = request.kind === 'class' ? tableForOptions(request.rows, request.selected ?? null, rowKey) : [];
  return {
    picked: initialPicks(request, candidates, storedOrder, rowKey),
    pageMode: page ? 'range' : 'all',
    rangeText: page ? String(page) : '',
    subset: 'all',
    reverse: false,
    duplex: 'none',
    tableFor: forOptions[0]?.value ?? 'all',
    markerScale: 1,
    blackInk: false,
    copies: 1,
  };
}

export interface PanelInputs extends PanelChoices {
  request: PrintRequest;
  /** The request's candidates (requestCandidates), worked out once per request. */
  candidates: readonly RosterRow[];
  /** The page images' sizes learnt so far (marks only). */
  sizes: ReadonlyMap<string, unknown>;
}

export interface PanelView {
  document: PrintDocument;
  marks: boolean;
  setup: PageSetup;
  roster: readonly RosterRow[];
  /** More than one candidate, so pupils are picked and ordered. */
  several: boolean;
  /** The pupil list is shown (several candidates for marks or reports). */
  pickerShown: boolean;
  /** Roster pupils who are not candidates: no marked paper yet. */
  withoutPaper: number;
  pickedRows: RosterRow[];
  pupilNames: string[];
  /** The picked papers' marks, in tray order. */
  papers: SheetPaper[];
  /** Each picked paper's page images in their stored order (marks only). */
  images: string[][];
  /** Pages of each picked paper (marks only). */
  counts: number[];
  allPages: number;
  /** Some picked paper has more than one page, so the page choice and print handling are offered. */
  multiPage: boolean;
  choice: PageChoice;
  plan: PrintPlan;
  /** Sheets of the plan that carry a page (not blanks). */
  printedPages: number;
  rangeInvalid: boolean;
  /** Picked papers without any marker position. */
  noPositions: number;
  forOptions: TableForOption[];
  tableRows: RosterRow[];
  title: string;
  subtitle: string;
  /** What the preview shows instead of pages, or null when there is something to print. */
  empty: string | null;
  /** The pages can be shown: for marks, every image's size is known. */
  ready: boolean;
  /** A print button may be pressed. */
  printable: boolean;
}

const setupOf = (document: PrintDocument): PageSetup =>
  document === 'marks' ? pageSetups.sheet : document === 'table' ? pageSetups.landscape : pageSetups.document;

/** The picked pupils' rows, in tray order. */
export function pickedRowsOf(candidates: readonly RosterRow[], picked: readonly string[]): RosterRow[] {
  const byId = new Map(candidates.map((c) => [pupilId(c), c] as const));
  return picked.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
}

/** Each picked paper's page images in their stored order, for marks; none for other documents. */
export function markedImages(
  request: PrintRequest,
  candidates: readonly RosterRow[],
  picked: readonly string[],
): string[][] {
  return requestDocument(request) === 'marks' ? pickedRowsOf(candidates, picked).map(pageImages) : [];
}

const noPlan: PrintPlan = { sheets: [], fronts: null };

function emptyText(
  v: Pick<PanelView, 'document' | 'marks' | 'several' | 'printedPages' | 'choice' | 'pickedRows' | 'tableRows'>,
  request: PrintRequest,
  candidates: number,
  picked: number,
): string | null {
  if (v.document === 'insights') return null;
  if (v.document === 'table') return v.tableRows.length === 0 ? 'Nothing to print.' : null;
  if (candidates === 0 && request.kind === 'class' && v.marks) return 'No student here has a marked paper yet.';
  if (v.several && picked === 0) return 'Tick the students to print.';
  if (v.marks && v.printedPages === 0 && v.choice.range !== null)
    return `No pages match “${v.choice.range.trim() || '…'}”.`;
  if ((v.marks && v.printedPages === 0) || v.pickedRows.length === 0) return 'Nothing to print.';
  return null;
}

export function panelView(p: PanelInputs): PanelView {
  const { request, candidates } = p;
  const document = requestDocument(request);
  const marks = document === 'marks';
  const roster = requestRoster(request);
  const several = candidates.length > 1;
  const pickedRows = pickedRowsOf(candidates, p.picked);
  const pupilNames = pickedRows.map(displayName);
  const maxScore = request.kind === 'insights' ? null : request.maxScore;
  const totalStyle = request.kind === 'insights' ? null : request.totalStyle;
  const papers = pickedRows.map((r) => sheetPaper(r, maxScore, totalStyle));

  const images = markedImages(request, candidates, p.picked);
  const counts = images.map((list) => list.length);
  const multiPage = counts.some((n) => n > 1);
  const choice: PageChoice = {
    range: p.pageMode === 'range' && multiPage ? p.rangeText : null,
    subset: multiPage ? p.subset : 'all',
    reverse: multiPage && p.reverse,
  };
  const plan = marks ? printPlan(counts, choice, multiPage ? p.duplex : 'none') : noPlan;
  const printedPages = plan.sheets.filter((s) => s.page !== null).length;
  const rangeInvalid =
    marks && choice.range !== null && parsePageRange(choice.range, Math.max(0, ...counts)).length === 0;

  const selected = request.kind === 'class' ? (request.selected ?? null) : null;
  const forOptions = request.kind === 'class' ? tableForOptions(request.rows, selected, rowKey) : [];
  const shownRows = request.kind === 'class' ? tableRows(request.rows, p.tableFor, selected, rowKey) : [];
  const title = documentTitle(document, pickedRows.length);
  const subtitle = documentSubtitle({
    document,
    assessmentName: request.assessmentName,
    label: request.kind === 'insights' ? request.classLabel : forOptions.find((o) => o.value === p.tableFor)?.label,
    pupilNames,
  });

  const view = { document, marks, several, printedPages, choice, pickedRows, tableRows: shownRows };
  const empty = emptyText(view, request, candidates.length, p.picked.length);
  const ready = !marks || images.every((list) => list.every((url) => p.sizes.has(url)));
  return {
    ...view,
    setup: setupOf(document),
    roster,
    pickerShown: several && document !== 'table' && document !== 'insights',
    withoutPaper: roster.filter((r) => !candidates.some((c) => pupilId(c) === pupilId(r))).length,
    pupilNames,
    papers,
    images,
    counts,
    allPages: counts.reduce((a, b) => a + b, 0),
    multiPage,
    plan,
    rangeInvalid,
    noPositions: papers.filter(lacksPositions).length,
    forOptions,
    title,
    subtitle,
    empty,
    ready,
    printable: ready && empty === null && !rangeInvalid,
  };
}
