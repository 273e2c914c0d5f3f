/**
 * What a scan session looks like from outside: its cut, groups, open group,
 * stage, each group's readiness and the Mark button's number. Pure: the
 * session and an explicit inputs object go in, the view comes out, and
 * `viewCache` hands back the same view object until the session or one of
 * the inputs changes, so a screen may read it in a store selector.
 */
import {
  type Group,
  type Readiness,
  type SessionRow,
  groupsWithTemplate,
  groupsWithoutTemplate,
  openGroupKey,
  readiness,
  rowFor,
} from './grouping';
import { markCopies } from './paperCopies';
import { type CutStack, type StackState, cutStack } from './segmentation';
import type { PageRecord, ScanSession } from './session';
import { isSetAside, stackPages } from './setAside';

export type Stage = 'empty' | 'scanning' | 'cutting' | 'reading' | 'ready';

export interface SessionView {
  session: ScanSession;
  groups: Group[];
  openKey: string | null;
  /** The last groups, held open for the next load until the teacher says the stack is whole. */
  held: number;
  stage: Stage;
  readiness: ReadonlyMap<string, Readiness>;
  /** The Mark button's number. */
  markCount: number;
  /** Pages kept out of every paper, in stack order. */
  setAside: PageRecord[];
}

/** Everything besides the session that its view depends on; compared field by field. */
export interface ViewInputs {
  rows: readonly SessionRow[];
  /** A scan into the session is running. */
  scanning: boolean;
  /** Page batches are still being turned upright before they join the stack. */
  preparing: boolean;
  /** A page of the session is in the upright re-check. */
  uprightRecheck: boolean;
  /** When each page arrived; a larger number is a later page. */
  arrival: ReadonlyMap<string, number>;
}

const stackScanning = (inputs: ViewInputs) => inputs.scanning || inputs.preparing;

export function cutOf(s: ScanSession, inputs: ViewInputs): CutStack | null {
  if (!s.paper) return null;
  const scanning = stackScanning(inputs);
  // A running scan brings more pages, whatever the teacher said before it.
  const state: StackState = { scanning, uprightRecheck: inputs.uprightRecheck, complete: s.complete && !scanning };
  return cutStack(stackPages(s.pages), s.paper, state);
}

export function groupsOf(s: ScanSession, inputs: ViewInputs, cut: CutStack | null = cutOf(s, inputs)): Group[] {
  if (!s.paper || !cut)
    return groupsWithoutTemplate(
      s.pages.filter((p) => !isSetAside(p)),
      inputs.rows,
    );
  const groups = groupsWithTemplate(
    s.pages,
    s.paper,
    cut.papers,
    cut.settled,
    new Set(s.sent.map((e) => e.studentId)),
    inputs.rows,
  );
  markCopies(groups, s.pages, s.paper, s.sent);
  return groups;
}

/** The open group; `background` (early uploads, auto-keep) also keeps it open while a scan runs. */
export function openKeyOf(
  s: ScanSession,
  groups: readonly Group[],
  inputs: ViewInputs,
  background: boolean,
): string | null {
  return openGroupKey(groups, {
    hasTemplate: s.paper !== null,
    scanning: background && inputs.scanning,
    complete: s.complete,
    arrival: inputs.arrival,
  });
}

/**
 * How many trailing groups are held open only because the stack is not
 * whole yet: no scan runs, every page is fingerprinted, and their papers
 * could still continue (or their cuts still change) with the next load.
 * Nothing is being worked on meanwhile, so the stage does not say so.
 */
export function heldCountOf(
  s: ScanSession,
  cut: CutStack | null,
  groups: readonly Group[],
  inputs: ViewInputs,
): number {
  if (s.complete || stackScanning(inputs) || groups.length === 0) return 0;
  if (!cut) return openKeyOf(s, groups, inputs, false) === null ? 0 : 1;
  const fingerprinted = !s.paper!.template.some((t) => t != null) || s.pages.every((p) => p.fingerprint !== undefined);
  return fingerprinted ? Math.max(0, cut.papers.length - cut.settled) : 0;
}

export function stageOf(
  s: ScanSession,
  cut: CutStack | null,
  groups: readonly Group[],
  inputs: ViewInputs,
  held: number = heldCountOf(s, cut, groups, inputs),
): Stage {
  if (s.pages.length === 0) return 'empty';
  if (stackScanning(inputs)) return 'scanning';
  if (cut && cut.settled < cut.papers.length - held) return 'cutting';
  return groups.some((g, i) => g.identifying && i < groups.length - held) ? 'reading' : 'ready';
}

export function sessionView(s: ScanSession, inputs: ViewInputs): SessionView {
  const cut = cutOf(s, inputs);
  const groups = groupsOf(s, inputs, cut);
  const ready = new Map(
    groups.map((g) => [g.key, readiness(g, g.studentId ? rowFor(inputs.rows, g.studentId) : null, s)]),
  );
  const readyCount = [...ready.values()].filter((r) => r === 'ready').length;
  const drafts = s.sent.filter((e) => e.draft && !s.deselected.has(e.studentId)).length;
  const held = heldCountOf(s, cut, groups, inputs);
  return {
    session: s,
    groups,
    openKey: openKeyOf(s, groups, inputs, false),
    held,
    stage: stageOf(s, cut, groups, inputs, held),
    readiness: ready,
    markCount: readyCount + drafts,
    setAside: s.pages.filter(isSetAside),
  };
}

const sameInputs = (a: ViewInputs, b: ViewInputs) =>
  (Object.keys(a) as (keyof ViewInputs)[]).every((key) => a[key] === b[key]);

/** The last view of each session, kept until its session or inputs change. */
export function viewCache(): (id: string, s: ScanSession, inputs: ViewInputs) => SessionView {
  const last = new Map<string, { session: ScanSession; inputs: ViewInputs; view: SessionView }>();
  return (id, session, inputs) => {
    const held = last.get(id);
    if (held && held.session === session && sameInputs(held.inputs, inputs)) return held.view;
    const view = sessionView(session, inputs);
    last.set(id, { session, inputs, view });
    return view;
  };
}
