/**
 * The page of one opened assessment. On the desktop: a column with the way
 * back, the header and the pupil list, beside (or, on narrower windows,
 * above) the work area with the open pupil's paper or the class overview.
 * In the compact layout the same as a stack of pages: assessment list →
 * assessment → pupil. One module past the usual length: both layouts show the
 * same parts, and keeping them together keeps the two in step.
 */
import { Alert, Button, Group, Loader, Stack, Switch, Tooltip } from '@mantine/core';
import { IconArrowLeft, IconChevronLeft, IconChevronRight, IconInbox } from '@tabler/icons-react';
import { useNavigate } from '@tanstack/react-router';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import type { Assessment } from '../api/types';
import { useCompact } from '../ui/layout';
import { useSchools } from '../ops/schools';
import { PageStack, type StackPage } from '../ui/PageStack';
import { AssessmentBrowser } from './AssessmentBrowser';
import { AssessmentHeader } from './AssessmentHeader';
import classes from './AssessmentPage.module.css';
import { ClassOverview } from './ClassOverview';
import { useCreation } from './creation';
import { useAssessment } from './queries';
import { type RosterRow, rowKey, rowMatchesPupil } from '../domain/roster';
import { unassignedLine } from './overviewRules';
import { nextRow } from './rosterOrder';
import type { Selection } from './selection';
import { type ListView, StudentList, initialListView } from './StudentList';
import { useWorkspace } from './workspace';

/** What the page hands to the open pupil's paper, which the app layer supplies. */
export interface PaperSlotProps {
  /** The open pupil's (or work group's) roster row. */
  row: RosterRow;
  /** Every copy worked on together, for the lists a marking change re-reads. */
  assessmentIds: readonly string[];
  maxScore: number | null;
  assessmentName: string;
  /** Opens the next pupil to mark; null after the last row. */
  onNext: (() => void) | null;
  /** The rows of the open pupil's class copy. */
  roster: readonly RosterRow[];
  totalStyle: unknown;
  /** The Auto view is on (it shows again when the pupil is closed). */
  autoOn: boolean;
  /** Closes the pupil and shows the Auto view. */
  onAuto: () => void;
}

/** What the page hands to the pupil list's print menu, which the app layer supplies. */
export interface ClassPrintSlotProps {
  rows: readonly RosterRow[];
  assessmentId: string;
  assessmentName: string;
  maxScore: number | null;
  totalStyle: unknown;
  /** Row keys of the selected pupils in selection mode. */
  selected: ReadonlySet<string> | null;
}

/** What the page hands to the pupil list's class tools, which the app layer supplies. */
export interface ToolsSlotProps {
  /** The copies worked on together, in the order the page lists them. */
  copies: readonly { assessmentId: string; className: string }[];
  assessmentName: string;
  /** Opens a pupil (or the work group they belong to) of one copy. */
  onOpenPupil: (assessmentId: string, studentId: string) => void;
}

/** What the page hands to the Auto view, which the app layer supplies. */
export interface AutoSlotProps {
  assessment: Assessment;
  rows: readonly RosterRow[];
  /** Every copy worked on together. */
  assessmentIds: readonly string[];
  maxScore: number | null;
  /** The rows are loaded and the assessment is not being created: the stack may go up. */
  ready: boolean;
  /** Opens a pupil's paper. */
  onOpen: (row: RosterRow) => void;
}

/** What the page hands to the count of the assessment's unassigned papers, which the app layer supplies. */
export interface UnassignedSlotProps {
  /** Every copy worked on together: their unassigned papers are counted as one. */
  assessmentIds: readonly string[];
  /** While the assessment is being created nothing is read. */
  saving: boolean;
  /** Draws the way into Auto for this many unassigned papers. */
  children: (count: number) => ReactNode;
}

export interface AssessmentPageProps {
  assessmentId: string;
  /** The signed-in account's menu, for the assessment list under the compact pages. */
  account: ReactNode;
  /** The open pupil's paper. */
  paper: (props: PaperSlotProps) => ReactNode;
  /** The pupil list's class tools. */
  tools?: (props: ToolsSlotProps) => ReactNode;
  /** The pupil list's print menu. */
  classPrint?: (props: ClassPrintSlotProps) => ReactNode;
  /** The Auto view: the whole class's stack. */
  auto: (props: AutoSlotProps) => ReactNode;
  /** Counts the assessment's unassigned papers, which are given to pupils in Auto. */
  unassigned?: (props: UnassignedSlotProps) => ReactNode;
}

export function AssessmentPage({
  assessmentId,
  account,
  paper,
  tools,
  classPrint,
  auto,
  unassigned,
}: AssessmentPageProps) {
  const assessment = useAssessment(assessmentId);
  const saving = useCreation((s) => s.states[assessmentId] === 'saving');
  const { schoolId } = useSchools();
  const navigate = useNavigate();
  const a = assessment.data;
  if (!a) {
    if (assessment.isError) {
      return (
        <Stack m="md" gap="sm">
          <BackButton label=" Assessments" onClick={() => void navigate({ to: '/' })} />
          <Alert color="red" title="Couldn't load the assessment">
            {assessment.error.message}
          </Alert>
        </Stack>
      );
    }
    return <Loader m="xl" />;
  }
  // Another school's pupils start from a closed, unfiltered list.
  return (
    <Workspace
      key={schoolId ?? ''}
      assessment={a}
      saving={saving}
      account={account}
      paper={paper}
      tools={tools}
      classPrint={classPrint}
      auto={auto}
      unassigned={unassigned}
    />
  );
}

function Workspace({
  assessment: a,
  saving,
  account,
  paper,
  tools,
  classPrint,
  auto,
  unassigned,
}: { assessment: Assessment; saving: boolean } & Omit<AssessmentPageProps, 'assessmentId'>) {
  const compact = useCompact();
  const navigate = useNavigate();
  const { copies, ids, data, maxScore, rows, listState, retry } = useWorkspace(a, saving);

  const [view, setView] = useState<ListView>(initialListView);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [autoOn, setAutoOn] = useState(false);
  const open = rows.find((r) => rowKey(r) === openKey) ?? null;
  const next = open ? nextRow(rows, rowKey(open)) : null;
  const openRow = (r: RosterRow | null) => setOpenKey(r ? rowKey(r) : null);
  const onNext = next ? () => openRow(next) : null;
  const openPupil = (assessmentId: string, studentId: string) => {
    const row = rows.find((r) => r.assessmentId === assessmentId && rowMatchesPupil(r, studentId));
    if (row) openRow(row);
  };

  const backToBrowser = () => void navigate({ to: '/' });
  const header = <AssessmentHeader assessment={a} saving={saving} data={data} />;
  const list = (
    <StudentList
      rows={rows}
      state={listState}
      onRetry={retry}
      severalCopies={copies.length > 1}
      maxScore={maxScore}
      openKey={open ? openKey : null}
      onOpen={openRow}
      view={view}
      onView={setView}
      selection={selection}
      onSelection={setSelection}
      tools={tools?.({
        copies: copies.map((c) => ({ assessmentId: c.id, className: c.className })),
        assessmentName: a.name,
        onOpenPupil: openPupil,
      })}
      printMenu={classPrint?.({
        rows,
        assessmentId: a.id,
        assessmentName: a.name,
        maxScore,
        totalStyle: a.totalStyle,
        selected: selection,
      })}
    />
  );
  const showAuto = () => {
    setAutoOn(true);
    openRow(null);
  };
  const switchAuto = (on: boolean) => (on ? showAuto() : setAutoOn(false));
  const intoAuto = (where: 'overview' | 'compact') =>
    unassigned?.({
      assessmentIds: ids,
      saving,
      children: (count) =>
        count > 0 && (
          <Button
            variant="light"
            color="orange"
            leftSection={<IconInbox size={16} />}
            onClick={showAuto}
            style={{ alignSelf: where === 'compact' ? 'flex-start' : 'center' }}
          >
            {unassignedLine(count, where)}
          </Button>
        ),
    });
  const paperOf = (row: RosterRow, withNext: boolean) =>
    paper({
      row,
      assessmentIds: ids,
      maxScore,
      assessmentName: a.name,
      onNext: withNext ? onNext : null,
      roster: rows.filter((r) => r.assessmentId === row.assessmentId),
      totalStyle: a.totalStyle,
      autoOn,
      onAuto: showAuto,
    });
  const autoView = () =>
    auto({
      assessment: a,
      rows,
      assessmentIds: ids,
      maxScore,
      ready: listState.kind === 'ready' && !saving,
      onOpen: openRow,
    });
  const autoSwitch = (
    <Tooltip label="Scan the whole class in one stack and let Gradewise group the pages per student">
      <Switch
        label="Auto"
        checked={autoOn}
        onChange={(e) => switchAuto(e.currentTarget.checked)}
        style={{ alignSelf: 'flex-start' }}
      />
    </Tooltip>
  );

  if (compact) {
    return (
      <CompactStack
        account={account}
        open={open !== null}
        onClose={() => openRow(null)}
        onLeave={backToBrowser}
        assessmentPage={(goBack) => (
          <Stack gap="md" p="md">
            <BackButton label=" Assessments" onClick={goBack} />
            {autoSwitch}
            {header}
            {!autoOn && intoAuto('compact')}
            {autoOn ? autoView() : list}
          </Stack>
        )}
        pupilPage={
          open && (
            <TopOnChange openKey={openKey}>
              <Group justify="space-between" wrap="nowrap">
                <BackButton label={autoOn ? 'Auto' : 'Students'} onClick={() => openRow(null)} />
                {!autoOn && (
                  <Button
                    variant="light"
                    rightSection={<IconChevronRight size={16} />}
                    disabled={!onNext}
                    onClick={onNext ?? undefined}
                  >
                    Next student
                  </Button>
                )}
              </Group>
              {paperOf(open, false)}
            </TopOnChange>
          )
        }
      />
    );
  }

  return (
    <div className={classes.page}>
      <div className={classes.column}>
        <Stack gap="md" p="md">
          <Button
            variant="subtle"
            leftSection={<IconArrowLeft size={16} />}
            onClick={backToBrowser}
            style={{ alignSelf: 'flex-start' }}
          >
            {' Assessments'}
          </Button>
          {autoSwitch}
          {header}
          {list}
        </Stack>
      </div>
      <WorkArea openKey={open ? openKey : null}>
        {open ? (
          paperOf(open, true)
        ) : autoOn ? (
          autoView()
        ) : listState.kind === 'ready' ? (
          <ClassOverview
            rows={rows}
            assessmentName={a.name}
            onOpen={openRow}
            unassigned={intoAuto('overview')}
            onAuto={showAuto}
          />
        ) : listState.kind === 'loading' ? (
          <Loader m="xl" />
        ) : null}
      </WorkArea>
    </div>
  );
}

/** The work area comes into view whenever a pupil is opened, which matters when it sits below the list. */
function WorkArea({ openKey, children }: { openKey: string | null; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (openKey) ref.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }, [openKey]);
  return (
    <div ref={ref} className={classes.work}>
      {children}
    </div>
  );
}

/** The compact pupil page starts at its top for every pupil "Next student" brings up. */
function TopOnChange({ openKey, children }: { openKey: string | null; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const shown = useRef(openKey);
  useEffect(() => {
    // Not on arrival: the page is still sliding in, and a fresh page is at its top anyway.
    if (shown.current === openKey) return;
    shown.current = openKey;
    ref.current?.scrollIntoView?.({ block: 'start' });
  }, [openKey]);
  return (
    <Stack ref={ref} gap="md" p="md">
      {children}
    </Stack>
  );
}

function BackButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <Button
      variant="subtle"
      px="xs"
      leftSection={<IconChevronLeft size={18} />}
      onClick={onClick}
      style={{ alignSelf: 'flex-start' }}
    >
      {label}
    </Button>
  );
}

/**
 * The compact pages. Going back to the list first lets the assessment page
 * slide away, then changes the route, so the list it uncovers is the one the
 * route shows.
 */
function CompactStack(props: {
  account: ReactNode;
  open: boolean;
  onClose: () => void;
  onLeave: () => void;
  assessmentPage: (goBack: () => void) => ReactNode;
  pupilPage: ReactNode;
}) {
  const [leaving, setLeaving] = useState(false);
  const leave = () => setLeaving(true);
  const pages: StackPage[] = [{ key: 'assessments', content: <AssessmentBrowser account={props.account} /> }];
  if (!leaving) {
    pages.push({ key: 'assessment', content: props.assessmentPage(leave) });
    if (props.open) pages.push({ key: 'student', content: props.pupilPage });
  }
  return (
    <PageStack
      pages={pages}
      onBack={props.open && !leaving ? props.onClose : leave}
      onExited={(key) => {
        if (key === 'assessment') props.onLeave();
      }}
    />
  );
}
