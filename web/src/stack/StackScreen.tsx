/**
 * The Auto view of an assessment: the whole class's stack in three steps
 * (pages, assigning, results) with the unassigned papers under them. It
 * keeps nothing of its own: it shows the session's view it is handed and
 * calls the session's operations; the capture tools and the unassigned list
 * come from the layer that composes the screens.
 */
import { ActionIcon, Badge, Button, Group, Loader, Paper, Stack, Text, ThemeIcon, Title, Tooltip } from '@mantine/core';
import { IconAlertTriangle, IconExternalLink, IconRestore } from '@tabler/icons-react';
import { type ReactNode, useCallback, useRef, useState } from 'react';
import { groupLocked } from './drag';
import { GroupRow, pupilFor } from './GroupRow';
import type { StackActions, StackPage, StackPupil, StackView } from './model';
import { usePageDrag } from './PageDrag';
import { PageViewer } from './PageViewer';
import { RestartDialog } from './RestartDialog';
import { SetAsidePages } from './SetAsidePages';
import {
  emptyHeading,
  emptyText,
  expectedPaperBadge,
  markButtonLabel,
  pageCountSentence,
  restartCounts,
  restartText,
  statusLine,
  stepTitles,
  unknownStudent,
  unreadLabel,
} from './texts';

export interface StackScreenProps {
  /** The session's view; undefined before its first page. */
  view: StackView | undefined;
  /** Pages per paper of the assessment's expected paper; null without one. */
  templatePages: number | null;
  pupils: readonly StackPupil[];
  actions: StackActions;
  groupWork: boolean;
  /** One column instead of the steps side by side. */
  compact: boolean;
  /**
   * The capture tools of step 1, `disabled` while the Mark run is busy;
   * `restart` is the stack's restart button (or nothing), to place among them.
   */
  tools: (disabled: boolean, restart: ReactNode) => ReactNode;
  /** A pupil's marking status and score, for the results. */
  paperStatus: (pupil: StackPupil) => ReactNode;
  /** The unassigned papers of the assessment, listed under the steps. */
  unassignedPapers: ReactNode;
}

export function StackScreen(props: StackScreenProps) {
  const { view, actions } = props;
  const session = view?.session;
  const pageCount = session?.pages.length ?? 0;
  const busy = (session?.markAllPhase ?? 'idle') !== 'idle';
  const unstartedSent = session?.sent.filter((e) => e.draft).length ?? 0;
  const pages = new Map<string, StackPage>((session?.pages ?? []).map((p) => [p.id, p]));
  const [viewing, setViewing] = useState<string | null>(null);
  const closeViewer = useCallback(() => setViewing(null), []);
  const [restarting, setRestarting] = useState(false);
  const rows = useRef<HTMLDivElement>(null);
  const drag = usePageDrag({
    root: rows,
    // The stack may have moved on while the page was carried: its group may have locked since.
    movable: (pageId) => {
      const from = view?.groups.find((g) => g.pageIds.includes(pageId));
      return from !== undefined && !groupLocked(from, view!.session);
    },
    move: actions.movePage,
    openPage: setViewing,
  });

  const restart = pageCount > 0 && (
    <Tooltip label="Start this stack again">
      <ActionIcon
        variant="default"
        size="lg"
        aria-label="Start this stack again"
        disabled={busy}
        onClick={() => setRestarting(true)}
      >
        <IconRestore size={18} />
      </ActionIcon>
    </Tooltip>
  );

  const step1 = (
    <StepCard
      n={1}
      {...stepTitles.pages}
      badge={String(pageCount)}
      tools={
        <Group gap="xs">
          {props.templatePages !== null && (
            <Tooltip label="Scanned stacks are cut into papers of this many pages">
              <Badge variant="outline" color="gray">
                {expectedPaperBadge(props.templatePages)}
              </Badge>
            </Tooltip>
          )}
          {props.tools(busy, restart)}
        </Group>
      }
    >
      {pageCount === 0 ? (
        <Stack gap={4}>
          <Title order={4}>{emptyHeading}</Title>
          <Text size="sm" c="dimmed">
            {emptyText(props.templatePages)}
          </Text>
        </Stack>
      ) : (
        <Text size="sm">{pageCountSentence(pageCount)}</Text>
      )}
    </StepCard>
  );

  const showAssigning = view !== undefined && (pageCount > 0 || unstartedSent > 0);
  const step2 = showAssigning && view && (
    <StepCard n={2} {...stepTitles.assigning} badge={String(view.groups.length)}>
      <AssigningBar view={view} actions={actions} unstartedSent={unstartedSent} />
      <SetAsidePages pages={view.setAside} disabled={busy} onBringBack={actions.bringBack} />
      <Stack gap="xs" ref={rows}>
        {view.groups.map((g) => (
          <GroupRow
            key={g.key}
            group={g}
            readiness={view.readiness.get(g.key)}
            session={view.session}
            pages={pages}
            pupils={props.pupils}
            actions={actions}
            groupWork={props.groupWork}
            drag={drag.handle}
          />
        ))}
      </Stack>
    </StepCard>
  );

  const sent = session?.sent ?? [];
  const withPapers = props.pupils.filter((p) => p.paper !== null);
  const step3 =
    sent.length > 0 ? (
      <StepCard
        n={3}
        {...stepTitles.results}
        tools={
          <Button size="xs" variant="subtle" onClick={actions.clearSent} disabled={!sent.some((e) => !e.draft)}>
            Clear
          </Button>
        }
      >
        <Stack gap="xs">
          {sent.map((entry) => {
            const pupil = pupilFor(props.pupils, entry.studentId);
            return (
              <ResultRow
                key={entry.submissionId}
                name={pupil?.name ?? unknownStudent}
                status={pupil ? props.paperStatus(pupil) : null}
                urls={entry.urls}
                onOpen={() => actions.openPaper(entry.studentId)}
              />
            );
          })}
        </Stack>
      </StepCard>
    ) : pageCount === 0 && withPapers.length > 0 ? (
      props.compact ? (
        <Stack gap="xs">
          <Title order={4}>Papers on this assessment</Title>
          {withPapers.map((p) => (
            <ResultRow
              key={p.studentId}
              name={p.name}
              status={props.paperStatus(p)}
              urls={[]}
              onOpen={() => actions.openPaper(p.studentId)}
            />
          ))}
        </Stack>
      ) : (
        <StepCard n={3} {...stepTitles.results}>
          <Stack gap="xs">
            {withPapers.map((p) => (
              <ResultRow
                key={p.studentId}
                name={p.name}
                status={props.paperStatus(p)}
                urls={[]}
                onOpen={() => actions.openPaper(p.studentId)}
              />
            ))}
          </Stack>
        </StepCard>
      )
    ) : null;

  return (
    <Stack gap="md">
      {step1}
      {step2}
      {step3}
      {props.unassignedPapers}
      {drag.overlay}
      {restarting && view && (
        <RestartDialog
          text={restartText(restartCounts(view.groups, view.readiness, pageCount, view.held))}
          startAgain={actions.startAgain}
          onClose={() => setRestarting(false)}
        />
      )}
      {viewing !== null && view && (
        <PageViewer
          pageId={viewing}
          view={view}
          pupils={props.pupils}
          actions={actions}
          compact={props.compact}
          onShow={setViewing}
          onClose={closeViewer}
        />
      )}
    </Stack>
  );
}

function StepCard(props: {
  n: number;
  title: string;
  subtitle: string;
  badge?: string;
  tools?: ReactNode;
  children: ReactNode;
}) {
  return (
    <Paper withBorder p="md" component="section" aria-label={props.title}>
      <Stack gap="sm">
        <Group justify="space-between" wrap="wrap" gap="xs">
          <Group gap="sm" wrap="nowrap">
            <ThemeIcon radius="xl" variant="light">
              {props.n}
            </ThemeIcon>
            <div>
              <Group gap="xs">
                <Title order={3} size="h4">
                  {props.title}
                </Title>
                {props.badge !== undefined && (
                  <Badge variant="light" aria-label={`${props.title}: ${props.badge}`}>
                    {props.badge}
                  </Badge>
                )}
              </Group>
              <Text size="sm" c="dimmed">
                {props.subtitle}
              </Text>
            </div>
          </Group>
          {props.tools}
        </Group>
        {props.children}
      </Stack>
    </Paper>
  );
}

function AssigningBar({
  view,
  actions,
  unstartedSent,
}: {
  view: StackView;
  actions: StackActions;
  unstartedSent: number;
}) {
  const { session } = view;
  const unread = session.pages.filter((p) => p.identity === 'failed').length;
  const line = statusLine({
    stage: view.stage,
    template: session.paper !== null,
    groups: view.groups,
    readiness: view.readiness,
    pages: session.pages.length,
    unstartedSent,
    held: view.held ?? 0,
  });
  const phase = session.markAllPhase;
  return (
    <Group justify="space-between" wrap="wrap" gap="xs">
      <Group gap="xs">
        {unread > 0 && view.stage === 'ready' && (
          <Tooltip label="Read the names on these pages again">
            <Button
              size="xs"
              variant="light"
              color="orange"
              leftSection={<IconAlertTriangle size={14} />}
              onClick={actions.retryFailed}
            >
              {unreadLabel(unread)}
            </Button>
          </Tooltip>
        )}
        {line && (
          <Group gap={6} role="status" aria-label="Stack status">
            {line.busy && <Loader size="xs" />}
            <Text size="sm">{line.text}</Text>
          </Group>
        )}
      </Group>
      <Button disabled={phase !== 'idle' || view.markCount === 0} onClick={actions.markSelected} loading={false}>
        {markButtonLabel(phase, view.markCount)}
      </Button>
    </Group>
  );
}

function ResultRow(props: { name: string; status: ReactNode; urls: readonly string[]; onOpen: () => void }) {
  return (
    <Group justify="space-between" wrap="wrap" gap="xs" role="group" aria-label={`Result of ${props.name}`}>
      <Group gap="sm">
        <Text fw={500}>{props.name}</Text>
        {props.status}
      </Group>
      <Group gap={4}>
        {props.urls.map((url) => (
          <img
            key={url}
            src={url}
            alt=""
            style={{ width: 28, aspectRatio: '210 / 297', objectFit: 'cover', borderRadius: 2 }}
          />
        ))}
      </Group>
      <Button size="xs" variant="subtle" leftSection={<IconExternalLink size={14} />} onClick={props.onOpen}>
        {' Open paper'}
      </Button>
    </Group>
  );
}
