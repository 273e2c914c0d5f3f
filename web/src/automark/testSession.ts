/**
 * Fakes for the scan session store's tests: a manual clock, a server whose
 * answers the test controls, a store wired to them, and sessions on disk.
 */
import { Blob as NodeBlob } from 'node:buffer';
import { IDBFactory } from 'fake-indexeddb';
import { expect } from 'vitest';
import type { UploadImage } from '../api/types';
import { BrightfoldApiError } from '../api/errors';
import type { SessionRow } from './grouping';
import type { PaperTemplate } from './paperTemplate';
import type { IdentifyResult, PageRecord, PageSource } from './session';
import { AutomarkDb, type StoredSession } from './sessionDb';
import type {
  CreateRequest,
  KeepRequest,
  NoticeKind,
  ServerPaper,
  SessionServer,
  UnassignedPaper,
} from './sessionServer';
import { type Clock, SessionStore, type SessionStoreDeps } from './sessionStore';

export class ManualClock implements Clock {
  private time = 1_000_000;
  private timers: { at: number; run: () => void; id: number }[] = [];
  private nextId = 1;
  now = () => this.time;
  setTimeout = (run: () => void, ms: number) => {
    const id = this.nextId++;
    this.timers.push({ at: this.time + ms, run, id });
    return id;
  };
  clearTimeout = (handle: unknown) => {
    this.timers = this.timers.filter((t) => t.id !== handle);
  };
  pendingTimers(): number {
    return this.timers.length;
  }
  /** Moves time on, running each timer that falls due, in order, letting promises settle between them. */
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      await settle();
      const due = this.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.timers = this.timers.filter((t) => t !== due);
      this.time = Math.max(this.time, due.at);
      due.run();
    }
    this.time = end;
    await settle();
  }
}

/** Lets every promise chain that can move on do so. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A stand-in whose every call waits until the test settles it. */
export function waiting<T>(): { calls: Deferred<T>[]; call: () => Promise<T> } {
  const calls: Deferred<T>[] = [];
  return {
    calls,
    call: () => {
      const d = deferred<T>();
      calls.push(d);
      return d.promise;
    },
  };
}

export const serverError = (message: string) =>
  new BrightfoldApiError({ status: 500, type: 'api', code: 'boom', message });

export const answer = (studentId: string | null, extra: Partial<IdentifyResult> = {}): IdentifyResult => ({
  studentId,
  confidence: 0.9,
  extractedName: studentId ? `Name of ${studentId}` : '',
  extractedCode: '',
  ...extra,
});

/** Answers name readings from a table by page source; pages not in it read as nobody. */
export class FakeServer implements SessionServer {
  readonly names = new Map<string, IdentifyResult | Error>();
  readonly identified: { source: string; focus: boolean }[] = [];
  readonly created: CreateRequest[] = [];
  readonly added: { id: string; images: UploadImage[] }[] = [];
  readonly started: string[][] = [];
  readonly kept: KeepRequest[] = [];
  /** When set, calls of that kind wait for the test. */
  hold: { identify?: Deferred<void>[]; upload?: Deferred<void>[]; keep?: Deferred<void>[] } = {};
  failUploads = new Map<string, Error>();
  failKeeps: Error | null = null;
  failStart: Error | null = null;
  /** What the server holds, as the pipeline asks after a restart. */
  readonly held: ServerPaper[] = [];
  readonly keptPapers: UnassignedPaper[] = [];
  /** When set, the asking fails. */
  failReads: Error | null = null;
  private made = 0;

  private async gate(kind: 'identify' | 'upload' | 'keep') {
    const list = this.hold[kind];
    if (!list) return;
    const d = deferred<void>();
    list.push(d);
    await d.promise;
  }

  async identify(body: { assessmentId: string; image: UploadImage; focus?: UploadImage }): Promise<IdentifyResult> {
    const source = 'url' in body.image ? body.image.url : body.image.data;
    this.identified.push({ source, focus: body.focus !== undefined });
    await this.gate('identify');
    const named = this.names.get(source);
    if (named instanceof Error) throw named;
    return named ?? answer(null, { confidence: 0 });
  }
  async create(body: CreateRequest): Promise<string> {
    this.created.push(body);
    await this.gate('upload');
    const owner = 'studentId' in body ? body.studentId : body.workGroupId;
    const failure = this.failUploads.get(owner);
    if (failure) throw failure;
    const id = `sub-${++this.made}`;
    const owners =
      'studentId' in body
        ? { studentId: body.studentId, workGroupId: null }
        : { studentId: null, workGroupId: body.workGroupId };
    this.held.push({ id, ...owners, images: body.images.length });
    return id;
  }
  async addImages(id: string, images: UploadImage[]): Promise<void> {
    this.added.push({ id, images });
    await this.gate('upload');
    const paper = this.held.find((p) => p.id === id);
    if (paper) paper.images += images.length;
  }
  async startBatch(ids: string[]): Promise<void> {
    if (this.failStart) throw this.failStart;
    this.started.push(ids);
  }
  async keepUnassigned(body: KeepRequest): Promise<UnassignedPaper> {
    this.kept.push(body);
    await this.gate('keep');
    if (this.failKeeps) throw this.failKeeps;
    const { assessmentId, readName, readCode, suggestedStudentId } = body;
    const images = body.images.map((_, i) => ({
      id: `img-${this.kept.length}-${i}`,
      url: `/files/${this.kept.length}-${i}`,
      order: i + 1,
    }));
    const paper = {
      id: `un-${this.kept.length}`,
      assessmentId,
      images,
      readName,
      readCode,
      suggestedStudentId,
      createdAt: '2026-03-02T10:00:00Z',
    };
    this.keptPapers.push(paper);
    return paper;
  }
  async papers(): Promise<ServerPaper[]> {
    if (this.failReads) throw this.failReads;
    return this.held.map((p) => ({ ...p }));
  }
  async unassigned(): Promise<UnassignedPaper[]> {
    if (this.failReads) throw this.failReads;
    return [...this.keptPapers];
  }
}

export const row = (studentId: string, extra: Partial<SessionRow> = {}): SessionRow => ({
  studentId,
  name: studentId.toUpperCase(),
  workGroupId: null,
  memberIds: [],
  assessmentId: 'copy-1',
  paper: null,
  ...extra,
});

export interface Harness {
  store: SessionStore;
  server: FakeServer;
  clock: ManualClock;
  notices: { kind: NoticeKind; message: string }[];
  log: string[];
  online: { value: boolean };
  scanning: Set<string>;
  rereads: string[];
  revoked: string[];
}

export function harness(extra: Partial<SessionStoreDeps> = {}): Harness {
  const server = new FakeServer();
  const clock = new ManualClock();
  const notices: Harness['notices'] = [];
  const log: string[] = [];
  const online = { value: true };
  const scanning = new Set<string>();
  const rereads: string[] = [];
  const revoked: string[] = [];
  let ids = 0;
  const name = (source: PageSource) =>
    typeof source === 'string' ? source : ((source as Blob & { name?: string }).name ?? 'file');
  const store = new SessionStore({
    server,
    cache: {
      unassignedKept: (paper) => rereads.push(`kept:${paper.id}`),
      rereadUnassigned: (id) => rereads.push(`unassigned:${id}`),
      rereadSubmissions: (ids) => rereads.push(`submissions:${ids.join(',')}`),
      rereadLive: (ids) => rereads.push(`live:${ids.join(',')}`),
    },
    notices: { show: (n) => notices.push({ kind: n.kind, message: n.message }) },
    fingerprint: async (source) => {
      log.push(`fingerprint:${name(source)}`);
      return null;
    },
    prepare: async (source) => {
      log.push(`prepare:${name(source)}`);
      return { url: name(source) };
    },
    focusCrop: async () => ({ data: 'data:image/jpeg;base64,crop', contentType: 'image/jpeg' }),
    online: () => online.value,
    activeSchool: () => 'school-1',
    scanning: (id) => scanning.has(id),
    db: null,
    clock,
    newId: () => `p${++ids}`,
    urls: { create: () => `blob:${ids}`, revoke: (url) => revoked.push(url) },
    ...extra,
  });
  return { store, server, clock, notices, log, online, scanning, rereads, revoked };
}

/** The stack as source names, for comparing with a table. */
export const sources = (pages: readonly PageRecord[]) =>
  pages.map((p) => (typeof p.source === 'string' ? p.source : 'file'));

/** Waits, a task at a time, until the check holds. */
export async function eventually(check: () => boolean, rounds = 200): Promise<void> {
  for (let i = 0; i < rounds && !check(); i++) await settle(1);
  expect(check()).toBe(true);
}

/** The Mark run, with time moving on while it waits for uploads and readings. */
export async function mark(h: Harness, id: string): Promise<void> {
  let done = false;
  const run = h.store.markSelected(id).finally(() => {
    done = true;
  });
  while (!done) await h.clock.advance(500);
  await run;
}

export const urls = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i + 1}`);

/** Every page read as nobody except those named here. */
export function name(h: Harness, names: Record<string, string>) {
  for (const [source, student] of Object.entries(names)) h.server.names.set(source, answer(student));
}

export const attach = (h: Harness, id: string, rows = [row('a'), row('b')], paper: PaperTemplate | null = null) =>
  h.store.attach(id, { paper, rows, copies: ['copy-1'], name: 'Unit test' });

// ---- sessions on disk ----------------------------------------------------------

// jsdom's Blob does not survive IndexedDB's structured clone; Node's does.
export const file = (name: string) =>
  Object.assign(new NodeBlob([name], { type: 'image/jpeg' }), { name }) as unknown as Blob;

export async function openDb(factory = new IDBFactory()) {
  const db = await AutomarkDb.open(factory);
  if (!db) throw new Error('no database');
  return { db, factory };
}

/** A store writing through to the database. */
export function persisted(db: AutomarkDb, extra = {}) {
  return harness({ db: Promise.resolve(db), ...extra });
}

/** A record as an earlier run left it, with one sent draft. */
export const storedSession = (assessmentId: string, savedAt: number, pages: StoredSession['pages']): StoredSession => ({
  assessmentId,
  savedAt,
  pages,
  remark: [],
  deselected: [],
  sent: [{ studentId: 's', submissionId: 'sub-9', pageIds: ['old'], draft: true }],
});

export const storedPage = (id: string, url: string | null = null): StoredSession['pages'][number] => ({
  id,
  url,
  identity: 'done',
  result: answer('a'),
  overrideStudentId: null,
});

/** Writes records with their files (named by page id). */
export async function seed(db: AutomarkDb, sessions: [StoredSession, string[]][]) {
  for (const [r, files] of sessions) {
    await db.write({ assessmentId: r.assessmentId, record: r, files: new Map(files.map((id) => [id, file(id)])) });
  }
}
