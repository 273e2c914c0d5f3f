/** The panel's built texts: titles, job names, file names and the sentences that depend on counts. */
import { counted } from '../lib/format';
import type { PrintDocument } from './candidates';

/** Numbers in the printed documents read as marks do on screen. */
export { scoreText as numberText } from '../domain/score';

export function documentTitle(document: PrintDocument, pupils: number): string {
  switch (document) {
    case 'insights':
      return 'Class Insights';
    case 'table':
      return 'Results';
    case 'report':
      return pupils === 1 ? 'Result' : 'Results';
    case 'marks':
      return pupils === 1 ? 'Marked Pages' : 'Marked Papers';
  }
}

export interface SubtitleInput {
  document: PrintDocument;
  assessmentName: string | null;
  /** The insights' class label, or the table's chosen group ("All 24"). */
  label?: string;
  /** The one pupil's name when one is printed. */
  pupilNames: readonly string[];
}

export function documentSubtitle({ document, assessmentName, label, pupilNames }: SubtitleInput): string {
  const name = assessmentName || 'This assessment';
  if (document === 'insights') return [assessmentName ?? '', label ?? ''].filter(Boolean).join(' — ');
  if (document === 'table') return [name, label ?? ''].filter(Boolean).join(' — ');
  if (pupilNames.length === 1) return pupilNames[0]!;
  return `${name} — ${counted(pupilNames.length, 'student', 'students')}`;
}

export const jobTitle = (title: string, subtitle: string): string => [title, subtitle].filter(Boolean).join(' — ');

/** The page title while a job prints; the spooler names the job after it. */
export function jobDocument(title: string, assessmentName: string | null): string {
  return ['Gradewise', title, assessmentName ?? ''].filter(Boolean).join(' - ').slice(0, 60).trim();
}

export function pdfFileName(title: string, subtitle: string, side: 'all' | 'fronts' | 'backs' = 'all'): string {
  const base = [title, subtitle].filter(Boolean).join(' - ') + (side === 'all' ? '' : ` - ${side}`);
  return `${base.replace(/[\\/:*?"<>|]+/g, '-').trim()}.pdf`;
}

export function manualDuplexText(fronts: number, backs: number, pupils: number): string {
  if (backs === 0) return 'Every page is a front, so it all prints in one go.';
  const of = pupils > 1 ? ` of all ${pupils} students` : '';
  return `Prints the ${counted(fronts, 'front', 'fronts')}${of} first. Flip the printed stack without changing its order, put it back, then press "Print backs" in the queue.`;
}

/** `papers` of the `picked` papers have no marker positions. */
export function noPositionsWarning(papers: number, picked: number): string {
  return picked === 1
    ? 'This paper has no marker positions, so only the total prints.'
    : `${papers} of these papers have no marker positions — only their totals print.`;
}

export function alreadyPrintingNote(names: readonly string[]): string {
  return `${names.join(', ')}${names.length === 1 ? ' is already printing.' : ' are already printing.'}`;
}

export function withoutPaperNote(n: number): string {
  return n === 1 ? '1 more student has no marked paper yet.' : `${n} more students have no marked paper yet.`;
}

/** The heading's page count for marks: pages to print out of all pages. */
export const pagesOfAll = (printing: number, all: number): string => `${printing}/${all} pages`;

export interface JobLabelInput {
  document: PrintDocument;
  target: 'print' | 'dialog' | 'pdf';
  side: 'all' | 'fronts' | 'backs';
  /** Sheets the job prints. */
  pages: number;
  pupilNames: readonly string[];
  /** More than one pupil could have been picked. */
  severalCandidates: boolean;
  copies: number;
  blackInk: boolean;
}

/** How a job reads in the queue: "PDF · 4 pages · 2 students · 2 copies · black ink". */
export function jobLabel(j: JobLabelInput): string {
  const n = j.pupilNames.length;
  const pupils = n > 1 ? counted(n, 'student', 'students') : '';
  let description: string[];
  if (j.side !== 'all') {
    const who = n > 1 ? pupils : j.severalCandidates && n === 1 ? j.pupilNames[0]! : '';
    description = [j.side === 'fronts' ? 'Fronts' : 'Backs', counted(j.pages, 'sheet', 'sheets'), who];
  } else if (j.document === 'insights') description = ['Class insights'];
  else if (j.document === 'table') description = ['Results table'];
  else if (j.document === 'report') description = [n === 1 ? `Result · ${j.pupilNames[0]}` : `Results · ${pupils}`];
  else description = [counted(j.pages, 'page', 'pages'), pupils];
  const prefix = j.target === 'pdf' ? 'PDF' : j.target === 'dialog' ? 'System dialog' : '';
  return [
    prefix,
    ...description,
    j.copies > 1 ? `${j.copies} copies` : '',
    j.document === 'marks' && j.blackInk ? 'black ink' : '',
  ]
    .filter(Boolean)
    .join(' · ');
}
