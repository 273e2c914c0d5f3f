import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StoredSession } from './sessionDb';
import { writeDelayMs } from './persistence';
import { answer, file, openDb, persisted, settle } from './testSession';

afterEach(() => vi.restoreAllMocks());

describe('the upright re-check after a restore', () => {
  it('turns what the host turns, keeps the turned file on disk, and reports the outcome', async () => {
    const { db } = await openDb();
    const turnedFile = file('f1-turned');
    const upright = vi.fn(async (f: Blob) => {
      const name = await f.text();
      if (name === 'f3') throw new Error('host gone');
      return name === 'f1' ? turnedFile : null;
    });
    const h = persisted(db, { upright });
    h.online.value = false;
    const stored = (id: string, uprightCheck?: number): StoredSession['pages'][number] => ({
      id,
      url: null,
      identity: 'done',
      result: answer('a'),
      overrideStudentId: null,
      ...(uprightCheck ? { uprightCheck } : {}),
    });
    const pages = [stored('f1'), stored('f2', 1), stored('f3'), stored('f4', 2)];
    await db.write({
      assessmentId: 'A',
      record: { assessmentId: 'A', savedAt: h.clock.now(), pages, remark: [], deselected: [], sent: [] },
      files: new Map(pages.map((p) => [p.id, file(p.id)])),
    });

    await h.store.restore();
    expect(upright).toHaveBeenCalledTimes(3);
    expect(h.notices.map((n) => n.message)).toEqual([
      'Checking 3 scanned pages are the right way up…',
      "Couldn't check 1 scanned page the right way up — it'll be checked next launch. Turned 1 upside down.",
    ]);
    const [f1, f2, f3, f4] = h.store.session('A')!.pages;
    expect(f1).toMatchObject({ source: turnedFile, uprightCheck: 2, identity: 'pending', result: null });
    expect(f2).toMatchObject({ uprightCheck: 2, identity: 'done' });
    expect(f3!.uprightCheck).toBeUndefined();
    expect(f4!.uprightCheck).toBe(2);

    await h.clock.advance(writeDelayMs);
    await settle();
    expect(await (await db.readFiles('A')).get('f1')!.text()).toBe('f1-turned');
  });

  it('turns at most 3 pages at a time and reports progress every 20 pages', async () => {
    const { db } = await openDb();
    let inFlight = 0;
    let most = 0;
    const upright = async () => {
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 0));
      inFlight--;
      return null;
    };
    const h = persisted(db, { upright });
    h.online.value = false;
    const ids = Array.from({ length: 21 }, (_, i) => `f${i}`);
    const pages = ids.map((id) => ({
      id,
      url: null,
      identity: 'idle' as const,
      result: null,
      overrideStudentId: null,
    }));
    await db.write({
      assessmentId: 'A',
      record: { assessmentId: 'A', savedAt: h.clock.now(), pages, remark: [], deselected: [], sent: [] },
      files: new Map(ids.map((id) => [id, file(id)])),
    });
    await h.store.restore();
    expect(most).toBe(3);
    expect(h.notices.map((n) => [n.kind, n.message])).toEqual([
      ['loading', 'Checking 21 scanned pages are the right way up…'],
      ['loading', 'Checking scanned pages are the right way up… 20/21'],
      ['success', 'All 21 scanned pages were already the right way up.'],
    ]);
  });
});
