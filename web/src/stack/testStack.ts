/** Builders for the Auto view's tests: the view's records with settled defaults, and its actions as mocks. */
import { vi } from 'vitest';
import type { GroupReadiness, StackActions, StackGroup, StackPage, StackPupil, StackSession, StackView } from './model';

export const testPage = (id: string, extra: Partial<StackPage> = {}): StackPage => ({
  id,
  url: `blob:${id}`,
  identity: 'done',
  result: null,
  ...extra,
});

/** A template group's flags: a 2-page paper whose first page was recognised. */
export const testPaperFlags = (
  extra: Partial<NonNullable<StackGroup['paper']>> = {},
): NonNullable<StackGroup['paper']> => ({
  expectedPages: 2,
  firstPageFound: true,
  duplicate: false,
  alreadySent: false,
  suggestedStudentId: null,
  ...extra,
});

export const testGroup = (key: string, pageIds: string[], extra: Partial<StackGroup> = {}): StackGroup => ({
  key,
  studentId: null,
  pageIds,
  confidence: null,
  merged: false,
  identifying: false,
  ...extra,
});

export const testPupil = (studentId: string, name: string, extra: Partial<StackPupil> = {}): StackPupil => ({
  studentId,
  name,
  className: 'S6 A',
  members: [],
  memberIds: [],
  group: false,
  paper: null,
  ...extra,
});

/** An idle session with a 2-page template. */
export const testSession = (extra: Partial<StackSession> = {}): StackSession => ({
  pages: [],
  paper: { pageCount: 2 },
  remark: new Set(),
  deselected: new Set(),
  sent: [],
  markAllPhase: 'idle',
  markAllUploading: [],
  keeping: [],
  ...extra,
});

export const testView = (
  session: StackSession,
  groups: StackGroup[],
  states: [string, GroupReadiness][] = [],
  extra: Partial<StackView> = {},
): StackView => ({
  session,
  groups,
  stage: 'ready',
  readiness: new Map(states),
  markCount: states.filter(([, r]) => r === 'ready').length,
  setAside: [],
  ...extra,
});

export function testActions() {
  return {
    assign: vi.fn<StackActions['assign']>(),
    startHere: vi.fn<StackActions['startHere']>(),
    joinPrevious: vi.fn<StackActions['joinPrevious']>(),
    retryPage: vi.fn<StackActions['retryPage']>(),
    removePage: vi.fn<StackActions['removePage']>(),
    retryFailed: vi.fn<StackActions['retryFailed']>(),
    toggleSelect: vi.fn<StackActions['toggleSelect']>(),
    toggleRemark: vi.fn<StackActions['toggleRemark']>(),
    clearSent: vi.fn<StackActions['clearSent']>(),
    markSelected: vi.fn<StackActions['markSelected']>(),
    openPaper: vi.fn<StackActions['openPaper']>(),
    makeGroup: vi.fn<NonNullable<StackActions['makeGroup']>>(),
    movePage: vi.fn<StackActions['movePage']>(),
    startAgain: vi.fn<StackActions['startAgain']>(),
    confirmCut: vi.fn<StackActions['confirmCut']>(),
    keepCopy: vi.fn<StackActions['keepCopy']>(),
    setCopyAside: vi.fn<StackActions['setCopyAside']>(),
    notACopy: vi.fn<StackActions['notACopy']>(),
    bringBack: vi.fn<StackActions['bringBack']>(),
  };
}
