/**
 * The scan sessions' write-through to this machine's database: a write of a
 * session 700 ms after its last change (at once where a request waits on
 * the disk), and the restore at start, before which nothing is written so an
 * older copy never overwrites what has not been read yet. The record codec
 * lives beside its schema in sessionDb.ts.
 */
import { isFile } from './session';
import type { SessionContext } from './sessionContext';
import { type StoredSession, storedRecord } from './sessionDb';

/** A session write waits this long for further changes to the same session. */
export const writeDelayMs = 700;
/** Sessions on disk not written for this long are discarded at start. */
export const expiryMs = 336 * 3_600_000;

export type Adopt = (id: string, record: StoredSession, files: ReadonlyMap<string, Blob>) => void;

export class Persistence {
  private readonly timers = new Map<string, unknown>();
  /** Per session, the file each page had when it was last written or restored. */
  private readonly written = new Map<string, ReadonlyMap<string, Blob>>();
  private writesEnabled = false;

  constructor(private readonly ctx: SessionContext) {}

  scheduleWrite(id: string): void {
    const { deps, clock } = this.ctx;
    if (!deps.db) return;
    clock.clearTimeout(this.timers.get(id));
    this.timers.set(
      id,
      clock.setTimeout(() => {
        this.timers.delete(id);
        void this.write(id);
      }, writeDelayMs),
    );
  }

  writeNow(id: string): Promise<void> {
    if (!this.ctx.deps.db) return Promise.resolve();
    this.ctx.clock.clearTimeout(this.timers.get(id));
    this.timers.delete(id);
    return this.write(id);
  }

  private async write(id: string): Promise<void> {
    // An older copy on disk must not overwrite what the restore has not read yet.
    if (!this.writesEnabled) return;
    const db = await this.ctx.deps.db;
    if (!db) return;
    const s = this.ctx.sessions.get(id);
    const files = new Map<string, Blob>();
    const replaced = new Set<string>();
    const before = this.written.get(id);
    for (const p of s?.pages ?? []) {
      if (!isFile(p.source)) continue;
      files.set(p.id, p.source);
      if (before?.has(p.id) && before.get(p.id) !== p.source) replaced.add(p.id);
    }
    const keep = s && (s.pages.length > 0 || s.sent.length > 0);
    try {
      const sending = this.ctx.journal.entries(id);
      await db.write({
        assessmentId: id,
        record: keep ? storedRecord(id, s, this.ctx.clock.now(), sending) : null,
        files,
        replaced,
      });
      this.written.set(id, files);
    } catch {
      // The session stays in memory; the next change writes it again.
    }
  }

  /**
   * Reads the sessions saved by an earlier run, dropping expired ones and
   * leaving alone those already in memory; then writing starts.
   */
  async restore(adopt: Adopt): Promise<void> {
    const { deps, clock, sessions } = this.ctx;
    const db = await deps.db;
    try {
      if (db) {
        for (const record of await db.readSessions()) {
          const id = record.assessmentId;
          if (record.savedAt < clock.now() - expiryMs) {
            await db.remove(id);
            continue;
          }
          const files = await db.readFiles(id);
          const current = sessions.get(id);
          if (current && (current.pages.length > 0 || current.sent.length > 0)) continue;
          adopt(id, record, files);
          this.written.set(id, files);
        }
      }
    } catch {
      // What could not be read stays on disk; this run works from memory.
    }
    this.writesEnabled = true;
    for (const id of sessions.ids()) this.scheduleWrite(id);
  }
}
