/**
 * From a session's stack to candidate papers: groups (derived on every
 * change, never stored), which of them is still open, whether each is ready
 * to go up, and the upload jobs that follow. Pure: the store hands in the
 * stack, its segmentation and the roster rows.
 */
import type { SubmissionStatus } from '../api/types';
import type { PaperTemplate } from './paperTemplate';
import type { Paper } from './segmentation';
import { type IdentifyResult, type PageRecord, type ScanSession, confidentStudent, countedAnswer } from './session';
import { isSetAside } from './setAside';

export interface GroupPaper {
  expectedPages: number;
  firstPageFound: boolean | null;
  duplicate: boolean;
  alreadySent: boolean;
  suggestedStudentId: string | null;
  /** The teacher gave the paper to its pupil: a page count that differs is their call, not a cut gone wrong. */
  teacherNamed: boolean;
  /** Its opening cut is only narrowly the likelier one and the teacher has not confirmed it. */
  uncertain: boolean;
  /**
   * The same paper scanned twice: the key of the other copy's group, or
   * `sent:<submission id>` when the other copy has gone up already. Null
   * when it is no copy.
   */
  twin: string | null;
}

export interface Group {
  key: string;
  studentId: string | null;
  pageIds: string[];
  confidence: number | null;
  merged: boolean;
  identifying: boolean;
  paper?: GroupPaper;
}

export const identifyingKey = 'identifying';

/**
 * A cover page listing several pupils who are not one work group yet: the
 * server's pupil on it is only the first of them, and taking it as the
 * owner would file the group's paper as that pupil's own. Such a page names
 * nobody until the group exists (or the teacher gives the paper to someone).
 */
export function coversNewGroup(page: PageRecord, rows: readonly SessionRow[]): boolean {
  if (page.overrideStudentId || page.identity !== 'done') return false;
  return proposesNewGroup(page.result, rows);
}

function proposesNewGroup(result: IdentifyResult | null, rows: readonly SessionRow[]): boolean {
  const members = result?.proposedMembers ?? [];
  if (members.length < 2) return false;
  return !rows.some((r) => r.workGroupId !== null && members.every((m) => r.memberIds.includes(m)));
}

/** Without a template: runs of pages behind each confident name, merged per pupil. */
export function groupsWithoutTemplate(pages: readonly PageRecord[], rows: readonly SessionRow[] = []): Group[] {
  const unread = pages.findIndex((p) => p.identity === 'pending' || p.identity === 'idle');
  const read = unread < 0 ? pages : pages.slice(0, unread);
  const runs: { studentId: string | null; confidence: number | null; pageIds: string[] }[] = [];
  for (const page of read) {
    const cover = coversNewGroup(page, rows);
    const named = cover ? null : confidentStudent(page);
    const last = runs[runs.length - 1];
    if (named) runs.push({ studentId: named.studentId, confidence: named.confidence, pageIds: [page.id] });
    // A group's cover begins that group's pages, even while it names nobody.
    else if (last && !cover) last.pageIds.push(page.id);
    else runs.push({ studentId: null, confidence: null, pageIds: [page.id] });
  }
  const groups: Group[] = [];
  const byStudent = new Map<string, Group>();
  for (const run of runs) {
    if (!run.studentId) {
      groups.push({
        key: `unassigned-${run.pageIds[0]}`,
        studentId: null,
        pageIds: run.pageIds,
        confidence: null,
        merged: false,
        identifying: false,
      });
      continue;
    }
    const earlier = byStudent.get(run.studentId);
    if (earlier) {
      earlier.pageIds.push(...run.pageIds);
      earlier.merged = true;
      earlier.confidence = Math.max(earlier.confidence ?? 0, run.confidence ?? 0);
      continue;
    }
    const group: Group = {
      key: run.studentId,
      studentId: run.studentId,
      pageIds: [...run.pageIds],
      confidence: run.confidence,
      merged: false,
      identifying: false,
    };
    byStudent.set(run.studentId, group);
    groups.push(group);
  }
  const order = new Map(pages.map((p, i) => [p.id, i]));
  for (const group of byStudent.values()) if (group.merged) group.pageIds.sort((a, b) => order.get(a)! - order.get(b)!);
  if (unread >= 0) {
    groups.push({
      key: identifyingKey,
      studentId: null,
      pageIds: pages.slice(unread).map((p) => p.id),
      confidence: null,
      merged: false,
      identifying: true,
    });
  }
  return groups;
}

/** A paper of the cut as the groups read it; without `pages` its pages are the run it spans. */
export type CutPaper = Paper & { pages?: readonly number[]; uncertain?: boolean };

/**
 * A paper's pages in the order they go up: the template positions the cut
 * assigned, unless the teacher dragged a page within it, in which case the
 * stack order they made stands.
 */
export function paperPageOrder(pages: readonly PageRecord[], cut: CutPaper): number[] {
  const run: number[] = [];
  for (let i = cut.first; i < cut.end; i++) if (!isSetAside(pages[i]!)) run.push(i);
  if (!cut.pages) return run;
  const inPaper = new Set(cut.pages);
  if (cut.pages.some((i) => pages[i]!.placed)) return run.filter((i) => inPaper.has(i));
  return cut.pages.filter((i) => !isSetAside(pages[i]!));
}

/**
 * The teacher's own start flags around a paper (pinning's are marked
 * `pinned`): its first page starts it and the next paper's first page (if
 * any) starts the next, so the cut is theirs and no longer in doubt.
 */
function cutConfirmed(pages: readonly PageRecord[], cut: CutPaper, next: CutPaper | undefined): boolean {
  const own = (p: PageRecord | undefined) => p?.start === true && !p.pinned;
  return own(pages[cut.first]) && (next === undefined || own(pages[next.first]));
}

/** With a template: one group per paper of the segmentation, named by its first page. */
export function groupsWithTemplate(
  pages: readonly PageRecord[],
  paper: PaperTemplate,
  papers: readonly CutPaper[],
  settled: number,
  sentStudents: ReadonlySet<string>,
  rows: readonly SessionRow[] = [],
): Group[] {
  const groups = papers
    .map((cut, index): Group => {
      const first = pages[cut.first]!;
      const cover = coversNewGroup(first, rows);
      const answer = cover ? null : countedAnswer(first);
      const studentId = first.overrideStudentId ?? answer?.studentId ?? null;
      // The first of a new group's names is no guess at the owner.
      const named = cover ? null : (first.result?.studentId ?? null);
      return {
        key: `paper-${first.id}`,
        studentId,
        pageIds: paperPageOrder(pages, cut).map((i) => pages[i]!.id),
        confidence: first.overrideStudentId ? 1 : answer ? answer.confidence : null,
        merged: false,
        identifying:
          index >= settled || (!first.overrideStudentId && (first.identity === 'idle' || first.identity === 'pending')),
        paper: {
          expectedPages: paper.pageCount,
          firstPageFound: cut.firstPageFound,
          duplicate: false,
          alreadySent: studentId !== null && sentStudents.has(studentId),
          suggestedStudentId: studentId === null ? named : null,
          teacherNamed: first.overrideStudentId !== null,
          uncertain: cut.uncertain === true && !cutConfirmed(pages, cut, papers[index + 1]),
          twin: null,
        },
      };
    })
    .filter((g) => g.pageIds.length > 0);
  const papersOf = new Map<string, number>();
  for (const g of groups) if (g.studentId) papersOf.set(g.studentId, (papersOf.get(g.studentId) ?? 0) + 1);
  for (const g of groups) if (g.studentId && papersOf.get(g.studentId)! > 1) g.paper!.duplicate = true;
  return groups;
}

export interface OpenGroupContext {
  hasTemplate: boolean;
  /** A scan into the session runs; counts only for early uploads and auto-keep. */
  scanning: boolean;
  /** The teacher has said the stack is whole: no later load can add to the newest group. */
  complete: boolean;
  /** When each page arrived; a larger number is a later page. */
  arrival: ReadonlyMap<string, number>;
}

/**
 * Without a template the group holding the newest page may still grow while
 * pages are being read, while the scan runs, or until the teacher says the
 * stack is whole (a pupil's sheets often come in two feeder loads), so it is
 * neither uploaded nor kept. Answers its key, or null. With a template the
 * segmentation's settling holds the last paper back instead.
 */
export function openGroupKey(groups: readonly Group[], ctx: OpenGroupContext): string | null {
  if (ctx.hasTemplate) return null;
  if (ctx.complete && !ctx.scanning && !groups.some((g) => g.identifying)) return null;
  let open: string | null = null;
  let newest = -Infinity;
  for (const g of groups) {
    if (g.identifying) continue;
    for (const id of g.pageIds) {
      const at = ctx.arrival.get(id) ?? -Infinity;
      if (at > newest) {
        newest = at;
        open = g.key;
      }
    }
  }
  return open;
}

/** A roster row of the attached workspace, as the pipeline needs it. */
export interface SessionRow {
  /** The pupil, or for a work group the member its paper is filed under. */
  studentId: string;
  /** The work group's name, else the pupil's first name; null when neither is known. */
  name: string | null;
  workGroupId: string | null;
  memberIds: readonly string[];
  /** The copy (class assessment) the row belongs to. */
  assessmentId: string;
  paper: { id: string; status: SubmissionStatus; source?: string | null | undefined } | null;
}

export function rowFor(rows: readonly SessionRow[], studentId: string): SessionRow | null {
  return rows.find((r) => (r.workGroupId ? r.memberIds.includes(studentId) : r.studentId === studentId)) ?? null;
}

/**
 * Groups the stack cannot upload for anyone, which go to the unassigned
 * papers: no pupil, a pupil off the roster, or a pupil on two papers. A
 * paper scanned twice is none of them: it waits for the teacher to pick a
 * copy, or one copy would end up on the server twice.
 */
export function unowned(group: Group, rows: readonly SessionRow[]): boolean {
  if (group.identifying || group.paper?.twin) return false;
  return !group.studentId || !rowFor(rows, group.studentId) || group.paper?.duplicate === true;
}

export type Readiness =
  'reading' | 'copy' | 'unassigned' | 'duplicate' | 'checking' | 'deselected' | 'grading' | 'marked' | 'ready';

/**
 * `row` is the roster row of the group's pupil: a pupil the roster does not
 * hold has no paper to upload to, so the group is as good as nobody's. A
 * paper with more or fewer pages than the expected paper is most likely a
 * cut gone wrong (its missing page on a neighbour, or a neighbour's page on
 * it): marked as it stands it would give two pupils wrong marks, so it waits
 * to be checked unless the teacher gave it to its pupil themselves.
 */
export function readiness(
  group: Group,
  row: SessionRow | null,
  session: Pick<ScanSession, 'deselected' | 'remark'>,
): Readiness {
  if (group.identifying) return 'reading';
  if (group.paper?.twin) return 'copy';
  if (!group.studentId || !row) return 'unassigned';
  if (group.paper?.duplicate) return 'duplicate';
  if (group.paper && group.pageIds.length !== group.paper.expectedPages && !group.paper.teacherNamed) return 'checking';
  if (session.deselected.has(group.studentId)) return 'deselected';
  const status = row?.paper?.status;
  if (status === 'grading' || status === 'waiting') return 'grading';
  if (status && status !== 'draft' && !session.remark.has(group.studentId)) return 'marked';
  return 'ready';
}

export interface UploadJob {
  studentId: string;
  row: SessionRow;
  pageIds: string[];
  /** The paper the pages are added to; null makes a new one. */
  target: string | null;
  /** The copy a new paper is made on. */
  copy: string;
}

export interface JobContext {
  assessmentId: string;
  session: ScanSession;
  groups: readonly Group[];
  openKey: string | null;
  rows: readonly SessionRow[];
  /** Pages being uploaded, kept, or turned upright right now. */
  busy: (pageId: string) => boolean;
  early: boolean;
}

export function uploadJobs(ctx: JobContext): UploadJob[] {
  const { session } = ctx;
  const jobs: UploadJob[] = [];
  for (const group of ctx.groups) {
    if (group.identifying || group.key === ctx.openKey || !group.studentId) continue;
    const row = rowFor(ctx.rows, group.studentId);
    if (!row || readiness(group, row, session) !== 'ready') continue;
    if (ctx.early) {
      const p = group.paper;
      if (p && (group.pageIds.length !== p.expectedPages || p.firstPageFound === false || p.alreadySent)) continue;
      if (row.paper && row.paper.status !== 'draft') continue;
    }
    if (group.pageIds.some(ctx.busy)) continue;
    const studentSent = session.sent.filter((s) => s.studentId === group.studentId);
    const sentPages = new Set(studentSent.flatMap((s) => s.pageIds));
    const pageIds = group.pageIds.filter((id) => !sentPages.has(id));
    if (pageIds.length === 0) continue;
    const target =
      row.paper?.source === 'images' ? row.paper.id : (studentSent[studentSent.length - 1]?.submissionId ?? null);
    jobs.push({ studentId: group.studentId, row, pageIds, target, copy: row.assessmentId || ctx.assessmentId });
  }
  return jobs;
}
