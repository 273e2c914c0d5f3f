/**
 * The signed-in user's scan sessions: the one session store of the client,
 * wired to the API client, the query cache, IndexedDB, the fingerprint
 * workers, the upload preparation and the app's notifications. The store
 * cannot hear scans end or the connection return by itself, so this module
 * pumps it then. Restoring from disk starts as soon as the module loads, and
 * the store holds every write back until it is done.
 */
import { onlineManager } from '@tanstack/react-query';
import { api } from '../api';
import { computeFingerprint } from '../automark/fingerprintWorker';
import { browserFocusCrop } from '../automark/focusCrop';
import type { SessionRow } from '../automark/grouping';
import { type ExpectedPaper, type PaperTemplate, paperTemplate } from '../automark/paperTemplate';
import type { PageSource } from '../automark/session';
import { AutomarkDb } from '../automark/sessionDb';
import { SessionStore, type SessionStoreDeps } from '../automark/sessionStore';
import { apiSessionServer, querySessionCache } from '../automark/serverAdapter';
import type { ScannerStore } from '../capture/scanner';
import type { RosterRow } from '../domain/roster';
import { notificationNotices } from '../ops/notices';
import { useSchoolStore } from '../ops/schools';
import { prepareForUpload } from '../lib/prepare';
import { appScanner } from './captureServices';
import { queryClient } from './queryCache';

/** What the pipeline needs of a roster row: who the paper is filed under, its copy and its paper. */
export function sessionRow(row: RosterRow): SessionRow {
  const paper = row.submission;
  return {
    studentId: row.entry.studentId,
    name: row.workGroup ? row.workGroup.name : row.entry.firstName?.trim() || null,
    workGroupId: row.workGroup?.id ?? null,
    memberIds: row.workGroup ? row.workGroup.members.map((m) => m.studentId) : [],
    assessmentId: row.assessmentId,
    paper: paper ? { id: paper.id, status: paper.status, source: paper.source ?? null } : null,
  };
}

export const sessionRows = (rows: readonly RosterRow[]): SessionRow[] => rows.map(sessionRow);

/**
 * The expected paper's template, the same object for the same expected
 * paper: the store resets cut flags when it is handed a new template, so
 * every view attaching a session must agree on it.
 */
const templates = new WeakMap<object, PaperTemplate | null>();
export function templateOf(expected: ExpectedPaper | null | undefined): PaperTemplate | null {
  if (!expected) return null;
  if (!templates.has(expected)) templates.set(expected, paperTemplate(expected));
  return templates.get(expected)!;
}

/** A scan into this assessment's stack is running. */
export const scanningInto = (scanner: ScannerStore, assessmentId: string) => {
  const s = scanner.getState();
  return s.scanning && s.target === assessmentId;
};

export interface PumpTriggers {
  scanner: ScannerStore;
  /** Subscribes to the online state; answers the unsubscribe. */
  onOnline(listener: (online: boolean) => void): () => void;
}

/** Pumps the store when a scan ends and when the connection comes back. Answers the unsubscribe. */
export function pumpOnEvents(store: Pick<SessionStore, 'pump'>, triggers: PumpTriggers): () => void {
  const stopScanner = triggers.scanner.subscribe((state, previous) => {
    if (previous.scanning && !state.scanning) store.pump();
  });
  const stopOnline = triggers.onOnline((online) => {
    if (online) store.pump();
  });
  return () => {
    stopScanner();
    stopOnline();
  };
}

const asUploadSource = (source: PageSource) => (typeof source === 'string' ? { url: source } : { file: source });

export function browserSessionDeps(): SessionStoreDeps {
  const schoolId = () => useSchoolStore.getState().schoolId;
  return {
    server: apiSessionServer(api),
    cache: querySessionCache(queryClient, schoolId),
    notices: notificationNotices(),
    fingerprint: (source) => computeFingerprint(source),
    prepare: (source) => prepareForUpload(asUploadSource(source)),
    focusCrop: browserFocusCrop,
    online: () => onlineManager.isOnline(),
    activeSchool: schoolId,
    scanning: (id) => scanningInto(appScanner(), id),
    db: AutomarkDb.open(),
  };
}

let made: SessionStore | null = null;

/** The client's one session store, made, restored and hooked to scans and the connection on first use. */
export function scanSessions(): SessionStore {
  if (made) return made;
  const store = new SessionStore(browserSessionDeps());
  made = store;
  void store.restore();
  pumpOnEvents(store, { scanner: appScanner(), onOnline: (listener) => onlineManager.subscribe(listener) });
  return store;
}
