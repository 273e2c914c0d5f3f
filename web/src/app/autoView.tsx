/**
 * The Auto view composed: the stack screen over the assessment's scan
 * session, with the capture tools feeding the session (Scan button, sample
 * feeder, file chooser with PDFs, the camera in the compact layout) and the
 * roster as the pupils a paper can be given to, and the papers kept
 * without a pupil under the steps.
 */
import { Button, FileButton, Group, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { IconCamera, IconPlus } from '@tabler/icons-react';
import { useQueryClient } from '@tanstack/react-query';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { api } from '../api';
import { messageWithFallback } from '../api/errors';
import type { AutoSlotProps } from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import type { PageSource } from '../automark/session';
import { fileChooserAccept } from '../capture/files';
import { captureNotices } from '../ops/notices';
import type { PageItem } from '../capture/pageItems';
import { expandFiles } from '../capture/pdf';
import { PhotoDialog } from '../capture/PhotoDialog';
import { isDemoSchool } from '../capture/sampleContent';
import { ScanButton } from '../capture/ScanButton';
import { keys } from '../domain/queryKeys';
import { type RosterRow, rowMatchesPupil, rowName } from '../domain/roster';
import { useSchools } from '../ops/schools';
import { scoreText } from '../domain/score';
import { statusPill } from '../domain/status';
import { reread } from '../lib/reread';
import type { StackActions, StackPupil } from '../stack/model';
import { UnassignedPapers } from '../unassigned/UnassignedPapers';
import { StackScreen } from '../stack/StackScreen';
import { useCompact } from '../ui/layout';
import { StatusPillBadge } from '../ui/StatusBadge';
import { useAttachSession, useSessionView } from './scanSessionHooks';
import { scanSessions } from './scanSessions';

export const photographStack = 'Photograph the stack';

/** The roster as the stack's pickers show it. */
export function stackPupil(row: RosterRow): StackPupil {
  const group = row.workGroup;
  return {
    studentId: row.entry.studentId,
    name: rowName(row),
    className: row.className,
    members: group ? group.members.map((m) => m.firstName ?? '').filter((n) => n !== '') : [],
    memberIds: group ? group.members.map((m) => m.studentId) : [],
    group: group !== null,
    paper: row.submission ? { id: row.submission.id, status: row.submission.status } : null,
  };
}

const sourceOf = (item: PageItem): PageSource => ('file' in item ? item.file : item.url);

export function AutoView(props: AutoSlotProps) {
  const { assessment: a, rows } = props;
  const store = scanSessions();
  const compact = useCompact();
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const fromServer = !useAssessment(a.id).isPlaceholderData;
  useAttachSession(a, rows, props.assessmentIds, props.ready && fromServer);
  const view = useSessionView(a.id);
  const [camera, setCamera] = useState(false);
  // A cover page's paper goes to its new group once the roster holds the group: given to the member any
  // sooner, the session still sees them in no group and would file the paper as their own.
  const [giving, setGiving] = useState<{ pageId: string; memberId: string } | null>(null);
  useEffect(() => {
    if (!giving || !rows.some((r) => r.workGroup?.members.some((m) => m.studentId === giving.memberId))) return;
    store.assign(a.id, giving.pageId, giving.memberId);
    setGiving(null);
  }, [store, a.id, rows, giving]);
  // Leaving the Auto view says the stack is whole, so its last paper need not wait for another load.
  useEffect(() => () => store.leave(a.id), [store, a.id]);
  // A long PDF takes a while to read: files chosen after it wait, so pages keep the order they were chosen in.
  const expanding = useRef<Promise<unknown>>(Promise.resolve());

  const add = (sources: PageSource[]) => store.addFiles(a.id, sources);
  const addChosen = (files: File[]) => {
    const expanded = expanding.current.then(() => expandFiles(files, captureNotices));
    expanding.current = expanded.then(add, () => undefined);
  };
  const rowOf = (studentId: string) => rows.find((r) => rowMatchesPupil(r, studentId)) ?? null;

  const actions: StackActions = {
    assign: (pageId, studentId) => store.assign(a.id, pageId, studentId),
    startHere: (pageId, studentId) => store.startHere(a.id, pageId, studentId),
    joinPrevious: (pageId) => store.joinPrevious(a.id, pageId),
    retryPage: (pageId) => store.retryPage(a.id, pageId),
    removePage: (pageId) => store.removePage(a.id, pageId),
    retryFailed: () => store.retryFailed(a.id),
    toggleSelect: (studentId) => store.toggleSelect(a.id, studentId),
    toggleRemark: (studentId) => store.toggleRemark(a.id, studentId),
    clearSent: () => store.clearSent(a.id),
    markSelected: () => void store.markSelected(a.id),
    movePage: (move) => store.movePage(a.id, move),
    startAgain: () => store.startAgain(a.id),
    confirmCut: (groupKey) => store.confirmCut(a.id, groupKey),
    keepCopy: (groupKey) => store.keepCopy(a.id, groupKey),
    setCopyAside: (groupKey) => store.setCopyAside(a.id, groupKey),
    notACopy: (groupKey) => store.notACopy(a.id, groupKey),
    bringBack: (pageId) => store.bringBack(a.id, pageId),
    openPaper: (studentId) => {
      const row = rowOf(studentId);
      if (row) props.onOpen(row);
    },
    makeGroup: async (pageId, studentIds) => {
      try {
        await api.assessments.workGroups.create(a.id, [...studentIds]);
        await reread(client, { queryKey: keys.workGroups(schoolId, a.id) });
        if (studentIds[0]) setGiving({ pageId, memberId: studentIds[0] });
      } catch (error) {
        notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't make the group.") });
      }
    },
  };

  const paperStatus = (pupil: StackPupil) => {
    const row = rows.find((r) => r.entry.studentId === pupil.studentId);
    if (!row) return null;
    const paper = row.submission;
    return (
      <Group gap="xs">
        <StatusPillBadge pill={statusPill(row, props.maxScore)} />
        {paper?.status === 'graded' && paper.totalEarned != null && (
          <Text size="sm">{`${scoreText(paper.totalEarned)}/${scoreText(props.maxScore ?? paper.totalPossible ?? null)}`}</Text>
        )}
      </Group>
    );
  };

  const tools = (disabled: boolean, restart: ReactNode) => (
    <Group gap="xs">
      <FileButton accept={fileChooserAccept} multiple onChange={addChosen} disabled={disabled}>
        {(open) => (
          <Button {...open} variant="default" leftSection={<IconPlus size={16} />} disabled={disabled}>
            {' Add pages'}
          </Button>
        )}
      </FileButton>
      {restart}
      {compact && (
        <>
          <Button
            variant="default"
            leftSection={<IconCamera size={16} />}
            disabled={disabled}
            onClick={() => setCamera(true)}
          >
            {' Camera'}
          </Button>
          <PhotoDialog
            opened={camera}
            title={photographStack}
            fullScreen
            onClose={() => setCamera(false)}
            onAdd={(files) => void add(files)}
          />
        </>
      )}
      <ScanButton
        target={a.id}
        pupilName={null}
        assessmentName={a.name}
        demoSchool={isDemoSchool(schoolId)}
        compact={compact}
        disabled={disabled}
        receiver={(items) => add(items.map(sourceOf))}
      />
    </Group>
  );

  return (
    <StackScreen
      view={view}
      templatePages={view?.session.paper?.pageCount ?? a.expectedPaper?.pageCount ?? null}
      pupils={rows.map(stackPupil)}
      actions={actions}
      groupWork={a.workMode === 'group'}
      compact={compact}
      tools={tools}
      paperStatus={paperStatus}
      unassignedPapers={
        <UnassignedPapers
          assessmentId={a.id}
          copyIds={props.assessmentIds}
          rows={rows}
          saving={!props.ready}
          onStarted={(paper) => store.recordStarted(a.id, paper)}
        />
      }
    />
  );
}
