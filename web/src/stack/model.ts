/**
 * What the stack screen reads: the shape of a scan session's view as the
 * layer that owns the session hands it in. Only the fields the screen shows.
 */

export type StackStage = 'empty' | 'scanning' | 'cutting' | 'reading' | 'ready';
export type MarkPhase = 'idle' | 'uploading' | 'starting' | 'keeping';
/**
 * `checking`: a paper whose page count differs from the expected paper's,
 * held back from marking until it is checked; `copy`: a paper scanned
 * twice, held back until the teacher picks a copy.
 */
export type GroupReadiness =
  'reading' | 'copy' | 'unassigned' | 'duplicate' | 'checking' | 'deselected' | 'grading' | 'marked' | 'ready';

export interface StackPage {
  id: string;
  url: string;
  identity: 'idle' | 'pending' | 'done' | 'failed';
  result: {
    studentId: string | null;
    confidence: number;
    /** The name as read, may be empty. */
    extractedName: string;
    /** A student code as read, may be empty. */
    extractedCode: string;
    proposedMembers?: string[] | undefined;
  } | null;
  /** Set aside as a copy of a paper scanned twice (otherwise a set-aside page is blank). */
  setAsideCopy?: true | undefined;
}

export interface StackGroup {
  key: string;
  studentId: string | null;
  pageIds: readonly string[];
  confidence: number | null;
  merged: boolean;
  identifying: boolean;
  paper?: {
    expectedPages: number;
    firstPageFound: boolean | null;
    duplicate: boolean;
    alreadySent: boolean;
    suggestedStudentId: string | null;
    /** Where the paper begins is only narrowly the likelier cut. */
    uncertain?: boolean | undefined;
    /** The other copy of a paper scanned twice: a group's key, or `sent:<id>` for one already sent. */
    twin?: string | null | undefined;
  };
}

export interface StackSent {
  studentId: string;
  submissionId: string;
  urls: readonly string[];
  draft: boolean;
}

export interface StackSession {
  pages: readonly StackPage[];
  paper: { pageCount: number } | null;
  remark: ReadonlySet<string>;
  deselected: ReadonlySet<string>;
  sent: readonly StackSent[];
  markAllPhase: MarkPhase;
  markAllUploading: readonly string[];
  keeping: readonly string[];
}

export interface StackView {
  session: StackSession;
  groups: readonly StackGroup[];
  stage: StackStage;
  readiness: ReadonlyMap<string, GroupReadiness>;
  /** The Mark button's number. */
  markCount: number;
  /** Pages kept out of every paper (blank ones, copies), in stack order. */
  setAside: readonly StackPage[];
  /** How many of the last groups are held open for the next load until the teacher says the stack is whole. */
  held?: number | undefined;
}

/** A pupil (or work group) of the roster as the pickers and rows show it. */
export interface StackPupil {
  /** The id a paper is given to: the pupil, or the member a group's paper is filed under. */
  studentId: string;
  name: string;
  className: string;
  /** A work group's members' first names; empty for a pupil. */
  members: readonly string[];
  memberIds: readonly string[];
  group: boolean;
  /** The pupil's paper on the server, if any. */
  paper: { id: string; status: string } | null;
}

/** A page moved into the group with key `toKey`, at `index` of that group as it is now. */
export interface PageMove {
  pageId: string;
  toKey: string;
  index: number;
}

/** The session operations the screen calls. */
export interface StackActions {
  assign(pageId: string, studentId: string | null): void;
  /** A new paper (or, without a template, a new pupil) starts at this page, for the student when one is given. */
  startHere(pageId: string, studentId?: string): void;
  /** This page joins the paper before it. */
  joinPrevious(pageId: string): void;
  retryPage(pageId: string): void;
  removePage(pageId: string): void;
  retryFailed(): void;
  toggleSelect(studentId: string): void;
  toggleRemark(studentId: string): void;
  clearSent(): void;
  markSelected(): void;
  openPaper(studentId: string): void;
  movePage(move: PageMove): void;
  /** Keeps the papers nobody owns online, then empties the stack; answers null once cleared, else why it was not. */
  startAgain(): Promise<string | null>;
  /** "This is right": the cut opening this group stands as it is. */
  confirmCut(groupKey: string): void;
  /** Of a paper scanned twice, keep this group's copy; the other's pages are set aside. */
  keepCopy(groupKey: string): void;
  /** This group is a second scan of a paper already sent: set it aside. */
  setCopyAside(groupKey: string): void;
  /** This group and the one taken for its copy are different papers. */
  notACopy(groupKey: string): void;
  /** A set-aside page comes back into the stack. */
  bringBack(pageId: string): void;
  /** Makes a work group of these pupils, then gives the paper starting at `pageId` to its first member. */
  makeGroup?: ((pageId: string, studentIds: readonly string[]) => Promise<void>) | undefined;
}
