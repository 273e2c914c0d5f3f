/** One candidate paper of the stack: whose it is, how sure, its flags and its pages. */
import {
  ActionIcon,
  Avatar,
  Badge,
  Button,
  Checkbox,
  Group,
  Loader,
  Paper,
  Select,
  Stack,
  Switch,
  Text,
  Tooltip,
} from '@mantine/core';
import { IconAlertTriangle, IconExternalLink, IconUpload, IconUsersGroup } from '@tabler/icons-react';
import { initials } from '../lib/format';
import { groupLocked } from './drag';
import type { GroupReadiness, StackActions, StackGroup, StackPage, StackPupil, StackSession } from './model';
import { type PageDragHandle, dropGroupAttr, dropPageAttr } from './PageDrag';
import {
  checkThisCut,
  checkThisCutTip,
  confidenceText,
  existingPaperNote,
  identifyingLabel,
  includeLabel,
  keepThisCopy,
  looksLike,
  makeGroupOf,
  notTheSamePaper,
  pagesAreRight,
  pagesOfExpected,
  scannedTwice,
  scannedTwiceLine,
  sentTwiceLine,
  setThisCopyAside,
  takeNameOff,
  thisIsRight,
  unassignedPicker,
  unknownStudent,
} from './texts';

export interface GroupRowProps {
  group: StackGroup;
  readiness: GroupReadiness | undefined;
  session: StackSession;
  pages: ReadonlyMap<string, StackPage>;
  pupils: readonly StackPupil[];
  actions: StackActions;
  groupWork: boolean;
  /** Lets the thumbnails be dragged to other papers and clicked open. */
  drag: PageDragHandle;
}

/** The roster entry a student id belongs to: the pupil's own, or the work group they are in. */
export function pupilFor(pupils: readonly StackPupil[], studentId: string): StackPupil | null {
  return pupils.find((p) => p.studentId === studentId) ?? pupils.find((p) => p.memberIds.includes(studentId)) ?? null;
}

/** Pupils the teacher may read on a cover page who are not in a group yet. */
function looseMembers(pupils: readonly StackPupil[], ids: readonly string[]): StackPupil[] {
  const found = ids.map((id) => pupils.find((p) => !p.group && p.studentId === id) ?? null);
  if (found.some((p) => p === null)) return [];
  return found as StackPupil[];
}

export function GroupRow({ group, readiness, session, pages, pupils, actions, groupWork, drag }: GroupRowProps) {
  const firstId = group.pageIds[0];
  const first = firstId ? pages.get(firstId) : undefined;
  const template = session.paper !== null;
  const keeping = firstId !== undefined && session.keeping.includes(firstId);
  const uploading = group.studentId !== null && session.markAllUploading.includes(group.studentId);
  const locked = groupLocked(group, session);
  const pupil = group.studentId ? pupilFor(pupils, group.studentId) : null;
  const name = pupil?.name ?? null;

  // A pupil the roster does not hold still shows as the paper's, so the picker never says it is nobody's.
  const unknown =
    group.studentId !== null && !pupil ? [{ value: group.studentId, label: unknownStudent, disabled: true }] : [];
  const picker = (
    <Select
      aria-label="Student"
      searchable
      // Without a template a page that loses its name joins the pupil before it, so the name is only ever changed.
      clearable={template}
      // Reachable and named, unlike the toolkit's default mouse-only cross.
      clearButtonProps={{ 'aria-label': takeNameOff, 'aria-hidden': false, tabIndex: 0 }}
      allowDeselect={false}
      disabled={locked || !firstId}
      w={220}
      placeholder={group.studentId ? undefined : unassignedPicker(group.pageIds.length)}
      value={pupil ? pupil.studentId : group.studentId}
      data={[...unknown, ...pupils.map((p) => ({ value: p.studentId, label: p.name }))]}
      onChange={(value) => firstId && actions.assign(firstId, value)}
      leftSection={
        pupil ? (
          <Avatar size={22} radius="xl" color="indigo">
            {pupil.group ? <IconUsersGroup size={14} /> : initials(pupil.name)}
          </Avatar>
        ) : undefined
      }
    />
  );

  let who;
  if (group.identifying) {
    const pending = first?.identity === 'pending';
    who = (
      <Group gap="xs">
        <Loader size="xs" />
        <Text size="sm" c="dimmed">
          {identifyingLabel(template, pending)}
        </Text>
      </Group>
    );
  } else if (!group.studentId) {
    const suggested = group.paper?.suggestedStudentId ? pupilFor(pupils, group.paper.suggestedStudentId) : null;
    const proposed = first?.result?.proposedMembers ?? [];
    const loose = groupWork && proposed.length >= 2 ? looseMembers(pupils, proposed) : [];
    who = (
      <Group gap="xs">
        {picker}
        {suggested && firstId && (
          <Tooltip label="Gradewise wasn't sure — use its best guess">
            <Button
              size="xs"
              variant="light"
              disabled={locked}
              onClick={() => actions.assign(firstId, group.paper!.suggestedStudentId)}
            >
              {looksLike(suggested.name)}
            </Button>
          </Tooltip>
        )}
        {loose.length >= 2 && firstId && actions.makeGroup && (
          <Tooltip label="The names on this cover page aren't a group yet">
            <Button
              size="xs"
              variant="light"
              disabled={locked}
              onClick={() => void actions.makeGroup!(firstId, proposed)}
            >
              {makeGroupOf(loose.map((p) => p.name))}
            </Button>
          </Tooltip>
        )}
      </Group>
    );
  } else {
    const studentId = group.studentId;
    who = (
      <Group gap="xs" wrap="wrap">
        <Checkbox
          aria-label={includeLabel(name)}
          checked={!session.deselected.has(studentId)}
          disabled={locked}
          onChange={() => actions.toggleSelect(studentId)}
        />
        {picker}
        {pupil && (
          <Text size="sm" c="dimmed">
            {[pupil.className, pupil.members.join(', ')].filter((t) => t !== '').join(' · ')}
          </Text>
        )}
        {group.confidence !== null && (
          <Text size="sm" c="dimmed">
            {confidenceText(group.confidence)}
          </Text>
        )}
        {group.merged && (
          <Badge size="sm" variant="light" color="gray">
            merged
          </Badge>
        )}
        {readiness === 'checking' && firstId && (
          <Tooltip label="Mark this paper with the pages it has">
            <Button size="xs" variant="light" disabled={locked} onClick={() => actions.assign(firstId, studentId)}>
              {pagesAreRight}
            </Button>
          </Tooltip>
        )}
      </Group>
    );
  }

  const note = group.studentId && !group.identifying ? existingPaperNote(pupil?.paper?.status) : null;

  return (
    <Paper
      withBorder
      p="sm"
      aria-label={name ? `Paper of ${name}` : 'Paper'}
      role="group"
      style={keeping ? { opacity: 0.5, pointerEvents: 'none' } : undefined}
      inert={keeping || undefined}
      {...(locked ? {} : { [dropGroupAttr]: group.key })}
    >
      <Stack gap="xs">
        <Group justify="space-between" wrap="wrap" gap="xs">
          {who}
          <Group gap="xs">
            <Badges group={group} />
            {group.paper?.uncertain && !group.identifying && (
              <Button size="xs" variant="light" disabled={locked} onClick={() => actions.confirmCut(group.key)}>
                {thisIsRight}
              </Button>
            )}
            {note === 'queued' && (
              <Text size="xs" c="dimmed">
                queued for marking, skip
              </Text>
            )}
            {note === 'marking' && (
              <Text size="xs" c="dimmed">
                already marking, skip
              </Text>
            )}
            {note === 'marked' && group.studentId && (
              <Switch
                size="xs"
                disabled={locked}
                checked={session.remark.has(group.studentId)}
                label={session.remark.has(group.studentId) ? 're-mark' : 'already marked, skip'}
                onChange={() => actions.toggleRemark(group.studentId!)}
              />
            )}
            {uploading && (
              <Group gap={4}>
                <IconUpload size={14} />
                <Text size="xs">{' Uploading'}</Text>
              </Group>
            )}
            {keeping && (
              <Group gap={4}>
                <Loader size={12} />
                <Text size="xs">{' Moving to Unassigned papers'}</Text>
              </Group>
            )}
            {pupil?.paper && group.studentId && (
              <Tooltip label="Open this student's paper">
                <Button
                  size="xs"
                  variant="subtle"
                  leftSection={<IconExternalLink size={14} />}
                  onClick={() => actions.openPaper(group.studentId!)}
                >
                  {' Open paper'}
                </Button>
              </Tooltip>
            )}
          </Group>
        </Group>
        {group.paper?.twin && !group.identifying && <CopyChoice group={group} actions={actions} locked={locked} />}
        <Thumbnails group={group} pages={pages} drag={drag} locked={locked} />
      </Stack>
    </Paper>
  );
}

/** A paper scanned twice: which copy stays, or that they are different papers after all. */
function CopyChoice({ group, actions, locked }: { group: StackGroup; actions: StackActions; locked: boolean }) {
  const sent = group.paper?.twin?.startsWith('sent:') ?? false;
  return (
    <Group gap="xs" wrap="wrap">
      <Text size="sm" c="orange">
        {sent ? sentTwiceLine : scannedTwiceLine}
      </Text>
      {sent ? (
        <Button size="xs" variant="light" disabled={locked} onClick={() => actions.setCopyAside(group.key)}>
          {setThisCopyAside}
        </Button>
      ) : (
        <Button size="xs" variant="light" disabled={locked} onClick={() => actions.keepCopy(group.key)}>
          {keepThisCopy}
        </Button>
      )}
      <Button size="xs" variant="subtle" disabled={locked} onClick={() => actions.notACopy(group.key)}>
        {notTheSamePaper}
      </Button>
    </Group>
  );
}

function Badges({ group }: { group: StackGroup }) {
  const p = group.paper;
  if (!p || group.identifying) return null;
  return (
    <>
      {p.twin && (
        <Badge color="orange" variant="light">
          {scannedTwice}
        </Badge>
      )}
      {p.uncertain && (
        <Tooltip label={checkThisCutTip}>
          <Badge color="yellow" variant="light">
            {checkThisCut}
          </Badge>
        </Tooltip>
      )}
      {p.duplicate ? (
        <Tooltip label="Another paper in this stack was read as the same student — fix the wrong one">
          <Badge color="orange" variant="light">
            Also on another paper
          </Badge>
        </Tooltip>
      ) : p.alreadySent ? (
        <Tooltip label="A paper for this student was already sent in this batch — check who this one belongs to">
          <Badge color="orange" variant="light">
            Already sent for this student
          </Badge>
        </Tooltip>
      ) : null}
      {p.firstPageFound === false && (
        <Tooltip label="This doesn't look like the first page of the paper">
          <Badge color="yellow" variant="light">
            First page not found
          </Badge>
        </Tooltip>
      )}
      {group.pageIds.length !== p.expectedPages && (
        <Tooltip label={`Each student hands in ${p.expectedPages} pages`}>
          <Badge color="yellow" variant="light">
            {pagesOfExpected(group.pageIds.length, p.expectedPages)}
          </Badge>
        </Tooltip>
      )}
    </>
  );
}

function Thumbnails({
  group,
  pages,
  drag,
  locked,
}: {
  group: StackGroup;
  pages: ReadonlyMap<string, StackPage>;
  drag: PageDragHandle;
  locked: boolean;
}) {
  const highlighted = group.paper?.firstPageFound === true;
  const dragging = drag.draggedId !== null;
  return (
    <Group gap="xs" wrap="wrap" role="list" aria-label="Pages">
      {group.pageIds.map((id, i) => {
        const page = pages.get(id);
        if (!page) return null;
        const first = i === 0 && highlighted;
        const hint = first
          ? 'First page — the name is read from here. Click to look closer, drag to move.'
          : 'Click to look closer, drag to move.';
        return (
          <Tooltip key={id} label={hint} disabled={dragging}>
            <div
              role="listitem"
              aria-label={`Page ${i + 1}`}
              {...{ [dropPageAttr]: id }}
              onPointerDown={locked ? undefined : (event) => drag.pressed(event, id, page.url)}
              onClick={() => drag.clicked(id)}
              style={{
                position: 'relative',
                width: 64,
                aspectRatio: '210 / 297',
                border: first
                  ? '2px solid var(--mantine-color-indigo-5)'
                  : '1px solid var(--mantine-color-default-border)',
                borderRadius: 4,
                overflow: 'hidden',
                cursor: locked ? undefined : 'grab',
                opacity: drag.draggedId === id ? 0.35 : undefined,
                userSelect: 'none',
                WebkitTouchCallout: 'none',
              }}
            >
              <img
                src={page.url}
                alt=""
                draggable={false}
                style={{ width: '100%', height: '100%', objectFit: 'cover' }}
              />
              <Text size="xs" fw={600} style={{ position: 'absolute', left: 3, bottom: 1 }}>
                {i + 1}
              </Text>
              {page.identity === 'pending' && (
                <Loader size={12} style={{ position: 'absolute', right: 3, top: 3 }} aria-label="Reading the name" />
              )}
              {page.identity === 'failed' && (
                <Tooltip label="The name couldn't be read — open the page to read it again">
                  <ActionIcon
                    size="xs"
                    color="orange"
                    variant="filled"
                    style={{ position: 'absolute', right: 3, top: 3 }}
                    aria-label="The name couldn't be read"
                  >
                    <IconAlertTriangle size={10} />
                  </ActionIcon>
                </Tooltip>
              )}
            </div>
          </Tooltip>
        );
      })}
    </Group>
  );
}
