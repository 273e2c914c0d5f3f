/**
 * The observable state of every scan session: a zustand vanilla store made
 * per session store (never a module global), so a screen can subscribe and
 * compare snapshots by identity. Every change goes through `update`, which
 * replaces the session and tells the owner what changed, so writing to disk
 * and running the pump follow every change without each caller asking.
 */
import { type StoreApi, createStore } from 'zustand/vanilla';
import { type PageRecord, type PageSource, type ScanSession, emptySession } from './session';

export interface SessionsState {
  sessions: Readonly<Record<string, ScanSession>>;
}

export type SessionChanged = (id: string, before: ScanSession, after: ScanSession) => void;

export class Sessions {
  readonly state: StoreApi<SessionsState> = createStore<SessionsState>()(() => ({ sessions: {} }));

  constructor(private readonly changed: SessionChanged) {}

  get(id: string): ScanSession | undefined {
    return this.state.getState().sessions[id];
  }

  ids(): string[] {
    return Object.keys(this.state.getState().sessions);
  }

  /** Puts a session in place without the follow-up of a change (the restore). */
  put(id: string, session: ScanSession): void {
    this.state.setState((state) => ({ sessions: { ...state.sessions, [id]: session } }));
  }

  /** Replaces one session; a change that answers the same object is none. */
  update(id: string, change: (s: ScanSession) => ScanSession): void {
    const before = this.get(id) ?? emptySession();
    const after = change(before);
    if (after === before) return;
    this.put(id, after);
    this.changed(id, before, after);
  }

  updatePages(id: string, change: (pages: PageRecord[], s: ScanSession) => PageRecord[]): void {
    this.update(id, (s) => {
      const pages = change(s.pages, s);
      return pages === s.pages ? s : { ...s, pages };
    });
  }
}

/** Changes one page when it still has the source an answer was computed from. */
export function withPage(
  pages: PageRecord[],
  pageId: string,
  source: PageSource,
  change: (page: PageRecord) => PageRecord,
): PageRecord[] {
  const page = pages.find((p) => p.id === pageId);
  if (!page || page.source !== source) return pages;
  return pages.map((p) => (p === page ? change(p) : p));
}
