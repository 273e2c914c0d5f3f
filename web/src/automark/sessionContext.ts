/**
 * What the parts of the scan session pipeline share: the outside world it is
 * handed (server, cache, notices, image work, clock, storage), the workspace
 * each session is attached to, and the context object through which the
 * pump's steps, uploads, the send journal, the Mark run, persistence and the
 * upright re-check reach the state and each other. The store builds one
 * context per instance; no part keeps state in a module.
 */
import type { UploadImage } from '../api/types';
import type { PageMeasure } from './fingerprint';
import type { SessionRow } from './grouping';
import type { IdentityRegion, PaperTemplate } from './paperTemplate';
import type { PageSource } from './session';
import type { AutomarkDb } from './sessionDb';
import type { Notices, SessionCache, SessionServer } from './sessionServer';
import type { Sessions } from './sessionState';
import type { ViewInputs } from './sessionView';
import type { SendJournal } from './sendJournal';
import type { WorkInFlight } from './workInFlight';

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface ObjectUrls {
  create(file: Blob): string;
  revoke(url: string): void;
}

export const browserUrls: ObjectUrls = {
  create: (file) => URL.createObjectURL(file),
  revoke: (url) => URL.revokeObjectURL(url),
};

export interface SessionStoreDeps {
  server: SessionServer;
  cache: SessionCache;
  notices: Notices;
  fingerprint(source: PageSource): Promise<PageMeasure | null>;
  /** The page in upload form. */
  prepare(source: PageSource): Promise<UploadImage>;
  /** The identity region of the page in upload form; null when it cannot be made. */
  focusCrop(source: PageSource, region: IdentityRegion): Promise<UploadImage | null>;
  online(): boolean;
  activeSchool(): string | null;
  /** A scan into this assessment's session is running. */
  scanning(assessmentId: string): boolean;
  /** The host's uprighting, where it exists: the turned file, or null when the page was upright. */
  upright?: ((file: Blob) => Promise<Blob | null>) | undefined;
  /** Null or a failed open: sessions live in memory only. */
  db: Promise<AutomarkDb | null> | null;
  urls?: ObjectUrls;
  clock?: Clock;
  newId?: () => string;
}

export interface Attachment {
  paper: PaperTemplate | null;
  rows: readonly SessionRow[];
  /** Every copy of the assessment on the roster. */
  copies: readonly string[];
  name: string | null;
}

export type NoticeTone = 'info' | 'success' | 'error';

export interface SessionContext {
  readonly deps: SessionStoreDeps;
  readonly clock: Clock;
  readonly urls: ObjectUrls;
  readonly sessions: Sessions;
  readonly work: WorkInFlight;
  readonly journal: SendJournal;
  attachment(id: string): Attachment | undefined;
  rows(id: string): readonly SessionRow[];
  /** What the view of a session is computed from besides the session itself. */
  inputs(id: string): ViewInputs;
  notice(kind: NoticeTone, message: string): void;
  /** Runs the pump once the current task is done. */
  pump(): void;
  /** A write of the session in 700 ms, after the last change. */
  scheduleWrite(id: string): void;
  /** A write of the session now; resolves once it is on disk (or failed). */
  writeNow(id: string): Promise<void>;
}
