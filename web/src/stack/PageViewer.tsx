/**
 * A closer look at one page of the stack, with the ways to fix the paper it
 * is in: give the paper to a pupil, cut or join papers at this page, read its
 * name again or take it out. The walk, the follow-up after a page leaves and
 * the texts are the rules of `viewer.ts`; this only renders them.
 */
import { Button, Divider, Group, Image, Modal, ScrollArea, Select, Stack, Text, UnstyledButton } from '@mantine/core';
import {
  IconArrowMerge,
  IconChevronLeft,
  IconChevronRight,
  IconRefresh,
  IconScissors,
  IconTrash,
} from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { groupLocked } from './drag';
import { pupilFor } from './GroupRow';
import type { StackActions, StackPage, StackPupil, StackView } from './model';
import {
  type Zoom,
  batchPickerLabel,
  desktopHint,
  followPage,
  groupTitle,
  nameReadLine,
  neighbours,
  pageOffers,
  positionLine,
  viewerKey,
  walkOrder,
  zoomLabel,
} from './viewer';

export interface PageViewerProps {
  /** The page asked for; when it has left the stack the viewer moves on by itself. */
  pageId: string;
  view: StackView;
  pupils: readonly StackPupil[];
  actions: StackActions;
  compact: boolean;
  onShow: (pageId: string) => void;
  onClose: () => void;
}

/** Keys typed into a picker's search belong to the picker. */
const typing = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

export function PageViewer({ pageId, view, pupils, actions, compact, onShow, onClose }: PageViewerProps) {
  const { session } = view;
  const [zoom, setZoom] = useState<Zoom>('fit');
  const walk = walkOrder(view.groups);
  const walkIds = walk.map((s) => s.pageId);
  const seen = useRef(walkIds);
  const shownId = followPage(seen.current, walkIds, pageId);
  const step = walk.find((s) => s.pageId === shownId);
  const page = shownId ? session.pages.find((p) => p.id === shownId) : undefined;
  const { previous, next } = shownId ? neighbours(walkIds, shownId) : { previous: null, next: null };
  const toggleZoom = () => setZoom((z) => (z === 'fit' ? 'width' : 'fit'));

  const walkKey = walkIds.join('\n');
  useEffect(() => {
    seen.current = walkKey === '' ? [] : walkKey.split('\n');
    if (shownId === null) onClose();
    else if (shownId !== pageId) onShow(shownId);
  }, [walkKey, shownId, pageId, onShow, onClose]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.altKey || event.ctrlKey || event.metaKey || typing(event.target)) return;
      const key = viewerKey(event.key);
      if (key === 'previous' && previous) onShow(previous);
      else if (key === 'next' && next) onShow(next);
      else if (key === 'zoom') setZoom((z) => (z === 'fit' ? 'width' : 'fit'));
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [previous, next, onShow]);

  if (!step || !page) return null;
  const { group } = step;
  const firstId = group.pageIds[0]!;
  const template = session.paper !== null;
  const pupil = group.studentId ? pupilFor(pupils, group.studentId) : null;
  const locked = groupLocked(group, session);
  const offers = pageOffers(step, page, template);
  const nameRead = nameReadLine(page, step.inGroup === 0);
  const choices = (except: string | null) =>
    pupils.filter((p) => p.studentId !== except).map((p) => ({ value: p.studentId, label: p.name }));
  const pages = new Map(session.pages.map((p) => [p.id, p]));

  const sheet = (
    <UnstyledButton
      onClick={toggleZoom}
      aria-label={zoomLabel(zoom)}
      title={zoomLabel(zoom)}
      style={{ display: 'block', width: '100%', cursor: zoom === 'fit' ? 'zoom-in' : 'zoom-out' }}
    >
      <Image
        src={page.url}
        alt=""
        fit="contain"
        style={
          zoom === 'fit'
            ? { maxHeight: compact ? 'calc(100dvh - 9rem)' : '75vh', width: '100%', objectFit: 'contain' }
            : { width: '100%', height: 'auto' }
        }
      />
    </UnstyledButton>
  );

  const panel = (
    <Stack gap="sm" w={compact ? '100%' : 300} style={{ flexShrink: 0 }}>
      <Text size="sm">{positionLine(step, walk.length)}</Text>
      <Group gap={6} role="list" aria-label="Pages of this paper">
        {group.pageIds.map((id, i) => (
          <GroupThumb key={id} page={pages.get(id)} n={i + 1} current={id === page.id} onClick={() => onShow(id)} />
        ))}
      </Group>
      {nameRead && <Text size="sm">{nameRead}</Text>}

      <Divider label="This batch" labelPosition="left" />
      <Select
        aria-label={batchPickerLabel(group.studentId !== null)}
        placeholder={batchPickerLabel(group.studentId !== null)}
        searchable
        value={null}
        data={choices(group.studentId)}
        disabled={locked}
        onChange={(studentId) => studentId && actions.assign(firstId, studentId)}
      />

      <Divider label="This page" labelPosition="left" />
      {offers.newPaperHere && (
        <Button
          variant="default"
          leftSection={<IconScissors size={16} />}
          disabled={locked}
          onClick={() => actions.startHere(page.id)}
        >
          {' A new paper starts here'}
        </Button>
      )}
      {offers.joinBefore && (
        <Button
          variant="default"
          leftSection={<IconArrowMerge size={16} />}
          disabled={locked}
          onClick={() => actions.joinPrevious(page.id)}
        >
          {' Join the paper before'}
        </Button>
      )}
      <Select
        aria-label={offers.startForLabel}
        placeholder={offers.startForLabel}
        searchable
        value={null}
        data={choices(null)}
        disabled={locked}
        onChange={(studentId) => studentId && actions.startHere(page.id, studentId)}
      />
      {offers.readAgain && (
        <Button
          variant="default"
          leftSection={<IconRefresh size={16} />}
          disabled={locked}
          onClick={() => actions.retryPage(page.id)}
        >
          {' Read the name again'}
        </Button>
      )}
      <Button
        variant="light"
        color="red"
        leftSection={<IconTrash size={16} />}
        disabled={locked}
        onClick={() => actions.removePage(page.id)}
      >
        {' Remove this page'}
      </Button>
      {!compact && (
        <Text size="xs" c="dimmed">
          {desktopHint}
        </Text>
      )}
    </Stack>
  );

  return (
    <Modal
      opened
      onClose={onClose}
      fullScreen={compact}
      size={compact ? undefined : 'calc(100vw - 4rem)'}
      title={groupTitle(group, pupil?.name ?? null)}
    >
      <Stack gap="sm">
        <Group gap="md" align="flex-start" wrap={compact ? 'wrap' : 'nowrap'}>
          <ScrollArea.Autosize mah={compact ? undefined : '75vh'} style={{ flex: 1, minWidth: 0 }}>
            {sheet}
          </ScrollArea.Autosize>
          {panel}
        </Group>
        <Group justify="space-between">
          <Button
            variant="default"
            leftSection={<IconChevronLeft size={16} />}
            disabled={!previous}
            onClick={() => previous && onShow(previous)}
          >
            Previous page
          </Button>
          <Button
            variant="default"
            rightSection={<IconChevronRight size={16} />}
            disabled={!next}
            onClick={() => next && onShow(next)}
          >
            Next page
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function GroupThumb({
  page,
  n,
  current,
  onClick,
}: {
  page: StackPage | undefined;
  n: number;
  current: boolean;
  onClick: () => void;
}) {
  if (!page) return null;
  return (
    <div role="listitem">
      <UnstyledButton
        aria-label={`Page ${n}`}
        aria-current={current ? 'page' : undefined}
        onClick={onClick}
        style={{
          display: 'block',
          width: 44,
          aspectRatio: '210 / 297',
          border: current ? '2px solid var(--mantine-color-indigo-5)' : '1px solid var(--mantine-color-default-border)',
          borderRadius: 3,
          overflow: 'hidden',
        }}
      >
        <img src={page.url} alt="" style={{ width: '100%', height: '100%', objectFit: 'cover' }} />
      </UnstyledButton>
    </div>
  );
}
