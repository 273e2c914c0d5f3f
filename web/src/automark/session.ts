/**
 * The scan session of one assessment: the stack of page records, the paper
 * template, the teacher's choices and the papers already sent. Plain data,
 * replaced (never changed in place) on every edit so a screen can compare
 * snapshots by identity.
 */
import type { Fingerprint } from './fingerprint';
import type { PaperTemplate } from './paperTemplate';

export type Identity = 'idle' | 'pending' | 'done' | 'failed';

/** The server's answer to `POST /gradewise/identify`. */
export interface IdentifyResult {
  studentId: string | null;
  confidence: number;
  extractedName: string;
  extractedCode: string;
  /** Present when the page is a group cover listing several pupils. */
  proposedMembers?: string[] | undefined;
}

/** A file page, or a sample page's URL. */
export type PageSource = Blob | string;

export const isFile = (source: PageSource): source is Blob => typeof source !== 'string';

export interface PageRecord {
  id: string;
  source: PageSource;
  /** What the screen shows: an object URL of the file, or the URL string. */
  url: string;
  identity: Identity;
  result: IdentifyResult | null;
  overrideStudentId: string | null;
  /** Absent: not computed yet; null: the image could not be read. */
  fingerprint?: Fingerprint | null;
  /** True: a paper starts here; false: it does not; absent: the segmentation decides. */
  start?: boolean;
  /** The start flag was written by pinning, not by the teacher; absent on the teacher's own. */
  pinned?: true;
  /** The share of the page that carries ink; absent before it is measured (and on older records). */
  ink?: number;
  /** 2 once the page has been through the host's uprighting. */
  uprightCheck?: number;
  /** The teacher brought this blank page back into the stack: it counts as a page of a paper. */
  keepBlank?: true;
  /** A copy of a paper scanned twice, set aside when the teacher kept the other copy. */
  setAsideCopy?: true;
  /** The teacher said this paper is not a second scan of another one. */
  notACopy?: true;
  /** The teacher dragged this page within its paper: the paper keeps its pages in stack order. */
  placed?: true;
}

export interface SentEntry {
  studentId: string;
  submissionId: string;
  /** Display URLs of the pages that went up; restored entries have none. */
  urls: string[];
  pageIds: string[];
  /** True until marking of the paper has been started. */
  draft: boolean;
  /**
   * Fingerprints of the pages that went up, in memory only: a second scan of
   * the same paper arriving later is recognised against them.
   */
  fingerprints?: readonly (ArrayLike<number> | null | undefined)[];
}

export type MarkPhase = 'idle' | 'uploading' | 'starting' | 'keeping';

export interface ScanSession {
  pages: PageRecord[];
  paper: PaperTemplate | null;
  remark: ReadonlySet<string>;
  deselected: ReadonlySet<string>;
  sent: SentEntry[];
  markAllPhase: MarkPhase;
  markAllUploading: string[];
  /** First pages of groups being moved to the server's unassigned papers. */
  keeping: string[];
  /**
   * The teacher has said the stack is whole (Mark, starting it again,
   * leaving it): until then the last paper may still get pages from the
   * next load, so it is neither uploaded nor kept. Adding pages opens the
   * stack again.
   */
  complete: boolean;
}

export const emptySession = (): ScanSession => ({
  pages: [],
  paper: null,
  remark: new Set(),
  deselected: new Set(),
  sent: [],
  markAllPhase: 'idle',
  markAllUploading: [],
  keeping: [],
  complete: false,
});

/** Below this the server's reading of a name does not count. */
export const confidentAnswer = 0.7;

/** The answer counts: read, naming a student, at least 0.7 sure. */
export function countedAnswer(page: PageRecord): IdentifyResult | null {
  const r = page.result;
  return page.identity === 'done' && r && r.studentId && r.confidence >= confidentAnswer ? r : null;
}

/**
 * Without a template a page names its paper's pupil only when the teacher
 * said so, or the server read a name or code on it and is sure; a bare
 * confident match with nothing read is not enough to split the stack.
 */
export function confidentStudent(page: PageRecord): { studentId: string; confidence: number } | null {
  if (page.overrideStudentId) return { studentId: page.overrideStudentId, confidence: 1 };
  const r = countedAnswer(page);
  if (!r || (!r.extractedName.trim() && !r.extractedCode.trim())) return null;
  return { studentId: r.studentId!, confidence: r.confidence };
}
