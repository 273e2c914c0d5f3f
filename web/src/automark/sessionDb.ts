/**
 * The scan sessions' copy on this machine: IndexedDB `gradewise-automark`,
 * one record per session in `sessions` and the page image files in `pages`,
 * so a stack survives a restart of the program. Records are checked on load;
 * a record that does not fit is dropped rather than reaching the pipeline.
 * The codec between a session and its record sits beside the schema.
 */
import { z } from 'zod/mini';
import { fingerprintLength } from './fingerprint';
import { type PageRecord, type ScanSession, isFile } from './session';

export const dbName = 'gradewise-automark';
/**
 * Migration-bound: raising it needs a step in `upgrade` for every older
 * version and a test that opens a database of the version before.
 */
export const dbVersion = 2;
export const sessionsStore = 'sessions';
export const pagesStore = 'pages';
const byAssessment = 'assessmentId';

const blobLike = z.custom<Blob>(
  (v) =>
    typeof v === 'object' &&
    v !== null &&
    typeof (v as Blob).arrayBuffer === 'function' &&
    typeof (v as Blob).size === 'number',
);
const storedFingerprint = z.custom<ArrayLike<number>>(
  (v) => ArrayBuffer.isView(v) && (v as unknown as ArrayLike<number>).length === fingerprintLength,
);

const resultSchema = z.object({
  studentId: z.nullable(z.string()),
  confidence: z.number(),
  extractedName: z.string(),
  extractedCode: z.string(),
  proposedMembers: z.optional(z.array(z.string())),
});

const storedPageSchema = z.object({
  id: z.string(),
  url: z.nullable(z.string()),
  identity: z.enum(['idle', 'pending', 'done', 'failed']),
  result: z.nullable(resultSchema),
  overrideStudentId: z.nullable(z.string()),
  fingerprint: z.optional(z.nullable(storedFingerprint)),
  start: z.optional(z.boolean()),
  pinned: z.optional(z.literal(true)),
  ink: z.optional(z.number()),
  keepBlank: z.optional(z.literal(true)),
  setAsideCopy: z.optional(z.literal(true)),
  notACopy: z.optional(z.literal(true)),
  placed: z.optional(z.literal(true)),
  uprightCheck: z.optional(z.number()),
});

/**
 * A request handing pages to the server, written down before it is sent. A
 * crash between the server taking the pages and the next write would
 * otherwise leave them in the stack to go up a second time; the restore asks
 * the server instead. `known` lists the papers that were there before.
 */
const sendingSchema = z.union([
  z.object({
    kind: z.literal('paper'),
    pageIds: z.array(z.string()),
    studentId: z.string(),
    workGroupId: z.nullable(z.string()),
    copy: z.string(),
    target: z.nullable(z.string()),
    known: z.array(z.string()),
    imagesBefore: z.number(),
  }),
  z.object({ kind: z.literal('keep'), pageIds: z.array(z.string()), known: z.array(z.string()) }),
]);

export type Sending = z.infer<typeof sendingSchema>;

export const storedSessionSchema = z.object({
  assessmentId: z.string(),
  savedAt: z.number(),
  pages: z.array(storedPageSchema),
  remark: z.array(z.string()),
  deselected: z.array(z.string()),
  sent: z.array(
    z.object({
      studentId: z.string(),
      submissionId: z.string(),
      pageIds: z.array(z.string()),
      draft: z.optional(z.literal(true)),
    }),
  ),
  sending: z.optional(z.array(sendingSchema)),
});

export type StoredSession = z.infer<typeof storedSessionSchema>;
export type StoredPage = StoredSession['pages'][number];

/** The record of a session as written; fields a page does not have are left out. */
export function storedRecord(
  assessmentId: string,
  s: ScanSession,
  savedAt: number,
  sending: readonly Sending[] = [],
): StoredSession {
  return {
    assessmentId,
    savedAt,
    pages: s.pages.map((p) => ({
      id: p.id,
      url: isFile(p.source) ? null : p.source,
      identity: p.identity,
      result: p.result,
      overrideStudentId: p.overrideStudentId,
      ...(p.fingerprint !== undefined ? { fingerprint: p.fingerprint } : {}),
      ...(p.start !== undefined ? { start: p.start } : {}),
      ...(p.start !== undefined && p.pinned ? { pinned: true as const } : {}),
      ...(p.ink !== undefined ? { ink: p.ink } : {}),
      ...(p.keepBlank ? { keepBlank: true as const } : {}),
      ...(p.setAsideCopy ? { setAsideCopy: true as const } : {}),
      ...(p.notACopy ? { notACopy: true as const } : {}),
      ...(p.placed ? { placed: true as const } : {}),
      ...(p.uprightCheck !== undefined ? { uprightCheck: p.uprightCheck } : {}),
    })),
    remark: [...s.remark],
    deselected: [...s.deselected],
    sent: s.sent.map((e) => ({
      studentId: e.studentId,
      submissionId: e.submissionId,
      pageIds: e.pageIds,
      ...(e.draft ? { draft: true as const } : {}),
    })),
    ...(sending.length > 0 ? { sending: [...sending] } : {}),
  };
}

/**
 * The session a record and its stored files stand for: pages with neither a
 * URL nor a file are gone, URL pages go when file pages exist (as they do
 * when the first real page is added), and sent entries come back without
 * display URLs. `url` makes a file's display URL.
 */
export function sessionFromRecord(
  record: StoredSession,
  files: ReadonlyMap<string, Blob>,
  url: (file: Blob) => string,
): Pick<ScanSession, 'pages' | 'remark' | 'deselected' | 'sent'> {
  let pages = record.pages.flatMap((stored): PageRecord[] => {
    const file = files.get(stored.id);
    const source = file ?? stored.url;
    if (!source) return [];
    const { url: _, fingerprint, ...rest } = stored;
    const page: PageRecord = { ...rest, source, url: file ? url(file) : stored.url! };
    if (fingerprint !== undefined) page.fingerprint = fingerprint === null ? null : Float64Array.from(fingerprint);
    return [page];
  });
  if (pages.some((p) => isFile(p.source))) pages = pages.filter((p) => isFile(p.source));
  return {
    pages,
    remark: new Set(record.remark),
    deselected: new Set(record.deselected),
    sent: record.sent.map((e) => ({
      studentId: e.studentId,
      submissionId: e.submissionId,
      pageIds: e.pageIds,
      urls: [],
      draft: e.draft === true,
    })),
  };
}

export interface StoredFile {
  id: string;
  assessmentId: string;
  file: Blob;
}

/** What one write does: the record (or its removal) and the session's file pages. */
export interface SessionWrite {
  assessmentId: string;
  /** Null deletes the record. */
  record: StoredSession | null;
  /** Every file page the session holds now; files already stored are not written again. */
  files: ReadonlyMap<string, Blob>;
  /** Pages whose file changed since it was stored (turned upright): written again. */
  replaced?: ReadonlySet<string>;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function upgrade(db: IDBDatabase, tx: IDBTransaction) {
  // Version 1 kept another session layout; its records cannot be read, so they go.
  if (db.objectStoreNames.contains(sessionsStore)) db.deleteObjectStore(sessionsStore);
  db.createObjectStore(sessionsStore, { keyPath: 'assessmentId' });
  const pages = db.objectStoreNames.contains(pagesStore)
    ? tx.objectStore(pagesStore)
    : db.createObjectStore(pagesStore, { keyPath: 'id' });
  if (!pages.indexNames.contains(byAssessment)) pages.createIndex(byAssessment, 'assessmentId');
}

export class AutomarkDb {
  private constructor(private readonly db: IDBDatabase) {}

  /** Null when the database cannot be opened: sessions then live in memory only. */
  static async open(factory: IDBFactory | undefined = globalThis.indexedDB): Promise<AutomarkDb | null> {
    if (!factory) return null;
    try {
      const req = factory.open(dbName, dbVersion);
      req.onupgradeneeded = () => upgrade(req.result, req.transaction!);
      return new AutomarkDb(await request(req));
    } catch {
      return null;
    }
  }

  close(): void {
    this.db.close();
  }

  /** Every transaction goes through here: the body's requests, then the commit. */
  private async transact<T>(
    mode: IDBTransactionMode,
    body: (stores: { sessions: IDBObjectStore; pages: IDBObjectStore }) => Promise<T>,
  ): Promise<T> {
    const tx = this.db.transaction([sessionsStore, pagesStore], mode);
    const done = new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new Error('Transaction aborted'));
    });
    try {
      const result = await body({ sessions: tx.objectStore(sessionsStore), pages: tx.objectStore(pagesStore) });
      await done;
      return result;
    } catch (error) {
      try {
        tx.abort();
      } catch {
        // Already finished.
      }
      done.catch(() => {});
      throw error;
    }
  }

  /** The records that pass the check; the others are left for the next write of their session to replace. */
  readSessions(): Promise<StoredSession[]> {
    return this.transact('readonly', async ({ sessions }) => {
      const all = await request(sessions.getAll());
      return all.flatMap((value) => {
        const parsed = storedSessionSchema.safeParse(value);
        return parsed.success ? [parsed.data] : [];
      });
    });
  }

  readFiles(assessmentId: string): Promise<Map<string, Blob>> {
    return this.transact('readonly', async ({ pages }) => {
      const all = await request(pages.index(byAssessment).getAll(assessmentId));
      const files = new Map<string, Blob>();
      for (const value of all) {
        const record = value as Partial<StoredFile>;
        if (typeof record.id === 'string' && blobLike.safeParse(record.file).success)
          files.set(record.id, record.file!);
      }
      return files;
    });
  }

  /** One read-write transaction: new files in, files of gone pages out, the record put or deleted. */
  write({ assessmentId, record, files, replaced }: SessionWrite): Promise<void> {
    return this.transact('readwrite', async ({ sessions, pages }) => {
      const stored = new Set((await request(pages.index(byAssessment).getAllKeys(assessmentId))).map(String));
      for (const [id, file] of files)
        if (!stored.has(id) || replaced?.has(id)) pages.put({ id, assessmentId, file } satisfies StoredFile);
      for (const id of stored) if (!files.has(id)) pages.delete(id);
      if (record) sessions.put(record);
      else sessions.delete(assessmentId);
    });
  }

  remove(assessmentId: string): Promise<void> {
    return this.write({ assessmentId, record: null, files: new Map() });
  }
}
