/** The stack screen's words that depend on the session: labels, counts and the status line. */
import { counted } from '../lib/format';
import type { GroupReadiness, MarkPhase, StackGroup, StackStage } from './model';

export const stepTitles = {
  pages: { title: 'Pages', subtitle: 'Upload, scan or capture papers' },
  assigning: { title: 'Assigning', subtitle: 'Group pages per student' },
  results: { title: 'Results', subtitle: 'Marking progress & marks' },
} as const;

export const emptyHeading = 'Scan a stack of papers';

export function emptyText(templatePages: number | null): string {
  return templatePages === null
    ? 'Pages are grouped by the name on each sheet. Review the groups (drag a page to move it), then mark everyone at once.'
    : `Gradewise cuts the stack into ${templatePages}-page papers, reads the name on each first page and files the other pages with it. Review (drag a page to move it to another paper), then mark everyone at once.`;
}

export const expectedPaperBadge = (pages: number) => `${pages}-page paper`;

export const pageCountSentence = (pages: number) =>
  `${counted(pages, 'page', 'pages')} scanned. Each paper uploads as soon as it has a student and all its pages; one nobody's name was read on goes to Unassigned papers, to assign from any device.`;

export function markButtonLabel(phase: MarkPhase, count: number): string {
  if (phase === 'uploading') return 'Uploading…';
  if (phase === 'starting') return 'Starting…';
  if (phase === 'keeping') return 'Keeping…';
  return count > 0 ? `Mark ${count}` : 'Mark';
}

export const unreadLabel = (n: number) => ` ${n} unread`;

export interface StatusFacts {
  stage: StackStage;
  template: boolean;
  groups: readonly StackGroup[];
  readiness: ReadonlyMap<string, GroupReadiness>;
  pages: number;
  /** Sent papers whose marking has not been started. */
  unstartedSent: number;
  /** How many of the last papers are held open for the next load. */
  held?: number;
}

/** The line beside the Mark button: what the stack is doing, or how far it got. Null when there is nothing to say. */
export function statusLine(f: StatusFacts): { busy: boolean; text: string } | null {
  const ready = f.groups.filter((g) => f.readiness.get(g.key) === 'ready').length;
  if (f.pages === 0) return f.unstartedSent > 0 ? { busy: false, text: uploadedReady(f.unstartedSent) } : null;
  if (f.stage === 'scanning' || f.stage === 'cutting' || f.stage === 'reading') {
    const head = f.template
      ? f.stage === 'reading'
        ? 'Reading names on first pages…'
        : `Cutting the stack · ${counted(f.groups.length, 'paper', 'papers')} so far`
      : f.stage === 'reading'
        ? 'Identifying pages…'
        : 'Scanning…';
    return { busy: true, text: ready > 0 ? `${head} · ${ready} selected` : head };
  }
  const unassigned = f.groups.filter((g) => f.readiness.get(g.key) === 'unassigned');
  const checking = f.groups.filter((g) => {
    if (g.identifying) return false;
    const r = f.readiness.get(g.key);
    return g.paper?.duplicate || g.paper?.alreadySent || r === 'checking' || r === 'copy';
  }).length;
  const cuts = f.groups.filter((g) => !g.identifying && g.paper?.uncertain).length;
  let text = counted(ready, 'student ready', 'students ready');
  if (unassigned.length > 0) {
    text += f.template
      ? ` · ${counted(unassigned.length, 'paper', 'papers')} unassigned`
      : ` · ${counted(
          unassigned.reduce((n, g) => n + g.pageIds.length, 0),
          'page',
          'pages',
        )} unassigned`;
  }
  if (checking > 0) text += checking === 1 ? ' · 1 paper needs checking' : ` · ${checking} papers need checking`;
  if (cuts > 0) text += ` · ${counted(cuts, 'cut', 'cuts')} to check`;
  if (ready > 0 && unassigned.length > 0) text += ' — kept for later when you mark';
  if (f.held) text += lastPapersWait(f.held);
  return { busy: false, text };
}

export const lastPapersWait = (n: number) =>
  n === 1 ? ' · the last paper waits for the next load' : ` · the last ${n} papers wait for the next load`;

const uploadedReady = (n: number) =>
  n === 1 ? '1 paper uploaded and ready to mark' : `${n} papers uploaded and ready to mark`;

/** What an identifying group's row says while it waits. */
export function identifyingLabel(template: boolean, firstPagePending: boolean): string {
  if (!template) return 'Identifying…';
  return firstPagePending ? 'Reading the name…' : 'Waiting for the rest of this paper…';
}

export const unassignedPicker = (pages: number) => ` Unassigned (${pages})`;

export const checkThisCut = 'Check this cut';
export const checkThisCutTip =
  "Gradewise wasn't sure this paper begins here — look at its first page and the page before";
export const thisIsRight = 'This is right';
export const scannedTwice = 'Scanned twice';
export const scannedTwiceLine =
  'These pages look like another paper in this stack scanned again. Neither goes up until you keep one copy.';
export const sentTwiceLine =
  "These pages look like a paper that has gone up already, scanned again. They won't go up unless you say it's a different paper.";
export const keepThisCopy = 'Keep this copy';
export const setThisCopyAside = 'Set this copy aside';
export const notTheSamePaper = 'Not the same paper';
export const bringBack = 'Bring back';
export const showSetAside = 'Show';
export const hideSetAside = 'Hide';

/** How many pages the stack keeps out of every paper, and why; null when none. */
export function setAsideText(blank: number, copies: number): string | null {
  const parts: string[] = [];
  if (blank > 0) parts.push(counted(blank, 'blank page', 'blank pages'));
  if (copies > 0) parts.push(counted(copies, 'page of a second scan', 'pages of second scans'));
  return parts.length > 0 ? `${parts.join(' and ')} set aside` : null;
}
export const unknownStudent = 'Unknown student';
export const takeNameOff = 'Take the name off this paper';
export const pagesAreRight = 'Pages are right';
export const looksLike = (name: string) => `Looks like ${name}?`;
export const makeGroupOf = (names: readonly string[]) => `Make a group of ${joinNames(names)}`;
export const includeLabel = (name: string | null) => `Include ${name ?? 'this student'} in marking`;
export const pagesOfExpected = (pages: number, expected: number) => `${pages} of ${expected} pages`;
export const confidenceText = (confidence: number) => `${Math.round(confidence * 100)}%`;

function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

/** What the row says about the pupil's paper already on the server; null when nothing. */
export function existingPaperNote(status: string | null | undefined): 'queued' | 'marking' | 'marked' | null {
  if (!status || status === 'draft') return null;
  if (status === 'waiting') return 'queued';
  if (status === 'grading') return 'marking';
  return 'marked';
}

export const restartTitle = 'Start this stack again?';

/**
 * What a restart does with the stack: groups nobody was given (or read as a
 * pupil on two papers) are kept online as unassigned papers; every other
 * page still in the stack is dropped.
 */
export function restartCounts(
  groups: readonly StackGroup[],
  readiness: ReadonlyMap<string, GroupReadiness>,
  pages: number,
  /** The last groups held open for another load: starting again reads them and keeps them online too. */
  held = 0,
) {
  const kept = groups.filter((g, i) => {
    const r = readiness.get(g.key);
    return r === 'unassigned' || r === 'duplicate' || r === 'copy' || i >= groups.length - held;
  });
  return { papers: kept.length, otherPages: pages - kept.reduce((n, g) => n + g.pageIds.length, 0) };
}

export function restartText({ papers, otherPages }: { papers: number; otherPages: number }): string {
  let text = '';
  if (papers === 1) text += "The paper nobody's been given goes to Unassigned papers, to assign from any device. ";
  else if (papers > 1)
    text += `The ${papers} papers nobody's been given go to Unassigned papers, to assign from any device. `;
  if (otherPages > 0) {
    const other = papers > 0 ? 'other ' : '';
    text +=
      otherPages === 1
        ? `The ${other}page not yet sent for marking leaves this device. `
        : `The ${other}${otherPages} pages not yet sent for marking leave this device. `;
  }
  return `${text}Papers already sent stay as they are.`;
}

export const keepingPapers = 'Keeping papers…';
