/**
 * The scan sessions as React sees them: a session's view for the screens,
 * attaching a session to its assessment's workspace, and the keepers that
 * hold every session with pages attached, whichever screen is open, so a
 * stack left from an earlier run goes up without being opened again.
 */
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import type { SessionView } from '../automark/sessionStore';
import { useAssessment } from '../assessments/queries';
import { useCreation } from '../assessments/creation';
import { useWorkspace } from '../assessments/workspace';
import type { Assessment } from '../api/types';
import { appScanner } from './captureServices';
import type { RosterRow } from '../domain/roster';
import { scanSessions, sessionRows, templateOf } from './scanSessions';

/** One session's view, kept current with the session and with scans into it; undefined before its first page. */
export function useSessionView(assessmentId: string): SessionView | undefined {
  const store = scanSessions();
  const subscribe = useCallback(
    (changed: () => void) => {
      const stopSessions = store.subscribe(changed);
      const stopScanner = appScanner().subscribe(changed);
      return () => {
        stopSessions();
        stopScanner();
      };
    },
    [store],
  );
  return useSyncExternalStore(subscribe, () => store.view(assessmentId));
}

/**
 * Attaches the opened assessment's session to its workspace once the rows
 * are loaded, and again whenever what the pipeline needs of them changes.
 */
export function useAttachSession(
  a: Assessment,
  rows: readonly RosterRow[],
  copies: readonly string[],
  ready: boolean,
): void {
  const store = scanSessions();
  // Rows are rebuilt on every render; only a change of what the pipeline reads attaches again.
  const rowsKey = JSON.stringify(sessionRows(rows));
  const copiesKey = copies.join('\n');
  const paper = templateOf(a.expectedPaper);
  useEffect(() => {
    if (!ready) return;
    store.attach(a.id, { paper, rows: JSON.parse(rowsKey), copies: copiesKey.split('\n'), name: a.name });
  }, [store, ready, a.id, a.name, paper, rowsKey, copiesKey]);
}

const withPages = () =>
  Object.entries(scanSessions().state.getState().sessions)
    .filter(([, s]) => s.pages.length > 0)
    .map(([id]) => id)
    .sort()
    .join('\n');

/** One keeper per session holding pages. */
export function UploadKeepers() {
  const store = scanSessions();
  const subscribe = useCallback((changed: () => void) => store.subscribe(changed), [store]);
  const ids = useSyncExternalStore(subscribe, withPages);
  return (
    <>
      {ids
        .split('\n')
        .filter((id) => id !== '')
        .map((id) => (
          <Keeper key={id} assessmentId={id} />
        ))}
    </>
  );
}

function Keeper({ assessmentId }: { assessmentId: string }) {
  const assessment = useAssessment(assessmentId);
  const saving = useCreation((s) => s.states[assessmentId] === 'saving');
  if (!assessment.data || assessment.isPlaceholderData) return null;
  return <KeptWorkspace assessment={assessment.data} saving={saving} />;
}

function KeptWorkspace({ assessment, saving }: { assessment: Assessment; saving: boolean }) {
  const workspace = useWorkspace(assessment, saving);
  useAttachSession(assessment, workspace.rows, workspace.ids, workspace.listState.kind === 'ready' && !saving);
  return null;
}
