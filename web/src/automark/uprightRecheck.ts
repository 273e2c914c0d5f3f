/**
 * The upright re-check after a restore (where the host turns pages): file
 * pages saved before the host could turn them, or whose turning failed, go
 * through it again, 3 at a time, with a progress notice. Meanwhile they are
 * neither read, fingerprinted, uploaded nor pinned.
 */
import { type PageRecord, isFile } from './session';
import type { ObjectUrls, SessionContext } from './sessionContext';
import { withPage } from './sessionState';
import * as text from './sessionTexts';
import { limits } from './workInFlight';

/** The progress notice moves on after this many pages. */
export const uprightProgressEvery = 20;

const uprightSlot = 'automark-upright';

/** A page the host turned: the new file, and nothing read or computed from the old one unless the teacher named it. */
export function turnedPage(page: PageRecord, file: Blob, hasTemplate: boolean, urls: ObjectUrls): PageRecord {
  urls.revoke(page.url);
  const { fingerprint: _, ...rest } = page;
  const next: PageRecord = { ...rest, source: file, url: urls.create(file), uprightCheck: 2 };
  return page.overrideStudentId ? next : { ...next, identity: hasTemplate ? 'idle' : 'pending', result: null };
}

export async function uprightRecheck(ctx: SessionContext): Promise<void> {
  const upright = ctx.deps.upright;
  if (!upright) return;
  const due = ctx.sessions.ids().flatMap((id) =>
    ctx.sessions
      .get(id)!
      .pages.filter((p) => isFile(p.source) && (p.uprightCheck ?? 0) < 2)
      .map((page) => ({ id, page })),
  );
  if (due.length === 0) return;
  for (const { page } of due) ctx.work.recheck(page.id);
  const total = due.length;
  const show = (kind: 'loading' | 'success' | 'error', message: string) =>
    ctx.deps.notices.show({ kind, message, slot: uprightSlot });
  show('loading', text.uprightChecking(total));
  let done = 0;
  let turned = 0;
  let failed = 0;
  let next = 0;
  const worker = async () => {
    while (next < due.length) {
      const { id, page } = due[next++]!;
      try {
        const file = await upright(page.source as Blob);
        if (file) turned++;
        ctx.sessions.updatePages(id, (pages, s) =>
          withPage(pages, page.id, page.source, (p) =>
            file ? turnedPage(p, file, s.paper !== null, ctx.urls) : { ...p, uprightCheck: 2 },
          ),
        );
      } catch {
        failed++;
      } finally {
        ctx.work.rechecked(page.id);
        done++;
        if (done % uprightProgressEvery === 0 && done < total) show('loading', text.uprightProgress(done, total));
        ctx.pump();
      }
    }
  };
  await Promise.all(Array.from({ length: limits.upright }, worker));
  if (failed > 0) show('error', text.uprightFailed(failed, turned));
  else show('success', text.uprightDone(total, turned));
}
