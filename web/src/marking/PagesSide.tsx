/**
 * The pages of a paper: the page shown fitted into the area with the arrow
 * keys turning it and its marks drawn over it, the thumbnails with pages
 * still going up, and the ways to add more. Only the shown page and its
 * neighbours load at once. The Scan button sits in one place whether the
 * paper has pages or not, and the view stays up from one pupil to the next,
 * so a scan's menu, its folder watch and its scanner list live through the
 * first pages arriving and through opening another pupil.
 */
import {
  ActionIcon,
  Button,
  Flex,
  Group,
  Image,
  Menu,
  Paper,
  ScrollArea,
  Stack,
  Switch,
  Text,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import {
  IconChevronLeft,
  IconChevronRight,
  IconDots,
  IconPlus,
  IconPrinter,
  IconTrash,
  IconWand,
} from '@tabler/icons-react';
import { type ComponentType, type CSSProperties, type KeyboardEvent, type ReactNode, useEffect, useState } from 'react';
import { usePaperState } from './paperState';
import type { PaperRecord } from '../domain/paper';
import { reviewAvailable } from '../domain/revise';
import { useReviewOps } from '../ops/reviewOps';
import { useOnline } from '../lib/online';
import { PhotoPicker } from './PhotoPicker';
import { type PageRemoval, PageRemoveButton, PageToggle, RemoveBar, useRemoveMode } from './RemovePages';

/** A page image with its marks drawn over it, supplied by the layer that composes the screens. */
export interface PageMarksSlotProps {
  paper: PaperRecord;
  /** From 1. */
  page: number;
  pageCount: number;
  maxScore: number | null;
  /** The wrapper's layout among its siblings. */
  style?: CSSProperties;
  /** The page image. */
  children: ReactNode;
}

/** What the pages of a marked paper need to show and fix its marks. */
export interface PaperMarks {
  paper: PaperRecord | null;
  maxScore: number | null;
  PageMarks: ComponentType<PageMarksSlotProps>;
  /** Opens the print panel on one page's marks, from 1; absent where nothing prints. */
  onPrintPage?: ((page: number) => void) | null;
}

/** A page's marks print once the paper is marked; the panel prints only marked papers with pages. */
export function printablePage(marks: PaperMarks, pageCount: number): ((page: number) => void) | null {
  const status = marks.paper?.status;
  const marked = status === 'graded' || status === 'applied';
  return marked && pageCount > 0 && marks.onPrintPage ? marks.onPrintPage : null;
}

/** "Fix markers" runs for one page at a time; `fixing` is that page, from 1. */
export function useFixMarkers(paper: PaperRecord | null) {
  const ops = useReviewOps();
  const [fixing, setFixing] = useState<{ paperId: string; page: number } | null>(null);
  const fix = async (page: number) => {
    if (!paper || fixing !== null) return;
    setFixing({ paperId: paper.id, page });
    try {
      await ops.reposition(paper, page);
    } finally {
      setFixing(null);
    }
  };
  // Another pupil's paper opened meanwhile is not the one being fixed.
  return {
    fixing: fixing && fixing.paperId === paper?.id ? fixing.page : null,
    fix,
    available: reviewAvailable(paper),
  };
}

export interface PageImage {
  id: string;
  url: string;
}

export interface PagesSideProps {
  /** Whose paper this is (`rowKey`): another pupil's paper opens at its first page. */
  paperKey: string;
  name: string;
  /** In `order`. */
  images: readonly PageImage[];
  pending: readonly string[];
  /** Absent where this paper takes no pages. */
  onAdd: ((files: File[]) => void) | null;
  /** What the file chooser offers. */
  accept: string;
  addDisabled: boolean;
  /** The Scan button, where this paper takes scans. */
  scan?: ReactNode;
  /** Absent where there is no paper to take pages from. */
  removal?: PageRemoval | null;
  marks: PaperMarks;
}

/** The shown page's neighbours load with it, through their thumbnails, so that turning to them is instant. */
const near = (i: number, shown: number) => Math.abs(i - shown) <= 1;

function AddPagesButton(props: { onAdd: (files: File[]) => void; accept: string; disabled: boolean }) {
  return (
    <PhotoPicker onFiles={props.onAdd} accept={props.accept}>
      {(p) => (
        <Button {...p} variant="default" size="xs" leftSection={<IconPlus size={14} />} disabled={props.disabled}>
          {' Add pages'}
        </Button>
      )}
    </PhotoPicker>
  );
}

export function PendingTile({ url }: { url: string }) {
  const online = useOnline();
  return (
    <Paper withBorder w={72} data-testid="pending-page" aria-label="Uploading page" style={{ flex: 'none' }}>
      <Image src={url} alt="" h={88} fit="contain" opacity={0.5} />
      <Text size="xs" ta="center" lh={1.2}>
        {online ? 'Uploading…' : 'Waiting for a connection…'}
      </Text>
    </Paper>
  );
}

function EmptyPages({ name, adds }: { name: string; adds: boolean }) {
  return adds ? (
    <Stack align="center" gap="xs">
      <Text fw={600}>{`Add ${name}'s paper`}</Text>
      <Text size="sm" c="dimmed">
        Scan it, or choose photos or a PDF. Then press Start Marking.
      </Text>
    </Stack>
  ) : (
    <Stack align="center" gap="xs">
      <Text fw={600}>No answer-sheet pages</Text>
      <Text size="sm" c="dimmed">
        This paper has no scanned pages — it may be an online submission.
      </Text>
    </Stack>
  );
}

export function PagesSide(props: PagesSideProps) {
  const { images, pending, name, paperKey } = props;
  const [shown, setShown] = usePaperState(paperKey, 0);
  const [markersShown, setMarkersShown] = usePaperState(paperKey, true);
  const { paper, maxScore, PageMarks } = props.marks;
  const fixer = useFixMarkers(paper);
  const count = images.length;
  const removing = useRemoveMode(
    images.map((i) => i.id),
    paperKey,
  );
  const removal = count > 0 ? (props.removal ?? null) : null;
  // Pages removed elsewhere must not leave the view past the last page.
  useEffect(() => {
    if (shown > 0 && shown >= count) setShown(Math.max(0, count - 1));
  }, [shown, count, setShown]);
  const turn = (delta: number) => setShown((i) => Math.min(Math.max(i + delta, 0), Math.max(count - 1, 0)));
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowLeft') turn(-1);
    else if (e.key === 'ArrowRight') turn(1);
    else return;
    e.preventDefault();
  };

  const empty = count === 0 && pending.length === 0;
  const current = images[Math.min(shown, count - 1)];
  const page = Math.min(shown, count - 1) + 1;
  const hasMarks = (paper?.questions?.length ?? 0) > 0;
  const canFix = fixer.available && markersShown && count > 0;
  const printPage = printablePage(props.marks, count);
  const image = current && (
    <img
      key={current.id}
      src={current.url}
      alt={`${name} — page ${shown + 1}`}
      loading="eager"
      style={{ maxWidth: '100%', maxHeight: '70vh', objectFit: 'contain', display: 'block', margin: '0 auto' }}
    />
  );
  // One tree for both layouts: the add controls, the Scan button first, keep their place in it.
  return (
    <Paper withBorder p={empty ? 'xl' : 'sm'} aria-label="Pages">
      <Flex
        direction={empty ? 'column' : 'row'}
        justify={empty ? 'center' : 'space-between'}
        align="center"
        gap="xs"
        wrap="wrap"
        mb={empty ? 0 : 'xs'}
        ta={empty ? 'center' : undefined}
      >
        {empty ? (
          <EmptyPages name={name} adds={props.onAdd !== null} />
        ) : (
          <Text fw={600} size="sm" data-testid="page-position">
            {count > 0 ? `Page ${page} of ${count}` : 'No pages yet'}
          </Text>
        )}
        <Group gap="xs" justify="center">
          {props.onAdd && (
            <>
              {props.scan}
              <AddPagesButton onAdd={props.onAdd} accept={props.accept} disabled={props.addDisabled} />
            </>
          )}
          {!empty && hasMarks && (
            <Tooltip label={markersShown ? 'Hide markers' : 'Show markers'}>
              <Switch
                size="xs"
                label="Markers"
                checked={markersShown}
                onChange={(e) => setMarkersShown(e.currentTarget.checked)}
              />
            </Tooltip>
          )}
          {printPage && (
            <Tooltip label="Print this page's markers">
              <ActionIcon variant="default" aria-label="Print this page's markers" onClick={() => printPage(page)}>
                <IconPrinter size={16} />
              </ActionIcon>
            </Tooltip>
          )}
          {(canFix || removal || printPage) && (
            <Menu position="bottom-end" withinPortal>
              <Menu.Target>
                <ActionIcon variant="default" aria-label="More page actions">
                  <IconDots size={16} />
                </ActionIcon>
              </Menu.Target>
              <Menu.Dropdown>
                {canFix && (
                  <Menu.Item
                    leftSection={<IconWand size={14} />}
                    disabled={fixer.fixing !== null}
                    onClick={() => void fixer.fix(page)}
                  >
                    {fixer.fixing === page ? 'Fixing markers…' : 'Fix markers on this page'}
                  </Menu.Item>
                )}
                {printPage && (
                  <Menu.Item leftSection={<IconPrinter size={14} />} onClick={() => printPage(page)}>
                    {" Print this page's markers"}
                  </Menu.Item>
                )}
                {(canFix || printPage) && removal && <Menu.Divider />}
                {removal && (
                  <Menu.Item
                    color="red"
                    leftSection={<IconTrash size={14} />}
                    disabled={removal.disabled}
                    onClick={removing.start}
                  >
                    {' Remove pages…'}
                  </Menu.Item>
                )}
              </Menu.Dropdown>
            </Menu>
          )}
        </Group>
      </Flex>
      {current && (
        <Group
          gap={4}
          wrap="nowrap"
          tabIndex={0}
          role="group"
          aria-label="Pages — use the arrow keys to turn"
          onKeyDown={onKey}
          style={{ outlineOffset: 2 }}
        >
          <ActionIcon variant="subtle" aria-label="Previous page" disabled={shown <= 0} onClick={() => turn(-1)}>
            <IconChevronLeft />
          </ActionIcon>
          <div style={{ flex: 1, minWidth: 0, display: 'flex', justifyContent: 'center' }}>
            {paper && hasMarks && markersShown ? (
              <PageMarks
                key={current.id}
                paper={paper}
                page={page}
                pageCount={count}
                maxScore={maxScore}
                style={{ minWidth: 0, maxWidth: '100%' }}
              >
                {image}
              </PageMarks>
            ) : (
              image
            )}
          </div>
          <ActionIcon variant="subtle" aria-label="Next page" disabled={shown >= count - 1} onClick={() => turn(1)}>
            <IconChevronRight />
          </ActionIcon>
        </Group>
      )}
      {removal && removing.on && <RemoveBar mode={removing} removal={removal} />}
      {!empty && (
        <ScrollArea mt="xs" scrollbars="x" type="auto">
          <Group gap="xs" wrap="nowrap" pb={4} aria-label="Thumbnails">
            {images.map((img, i) => (
              <div key={img.id} style={{ position: 'relative', flex: 'none' }}>
                <UnstyledButton
                  aria-label={`Go to page ${i + 1}`}
                  aria-current={i === shown ? 'page' : undefined}
                  onClick={() => setShown(i)}
                  style={{
                    borderRadius: 4,
                    display: 'block',
                    outline:
                      i === shown
                        ? '2px solid var(--mantine-primary-color-filled)'
                        : '1px solid var(--mantine-color-default-border)',
                  }}
                >
                  <img
                    src={img.url}
                    alt=""
                    loading={near(i, shown) ? 'eager' : 'lazy'}
                    style={{ width: 72, height: 100, objectFit: 'contain', display: 'block' }}
                  />
                </UnstyledButton>
                {removal &&
                  (removing.on ? (
                    <PageToggle mode={removing} id={img.id} page={i + 1} />
                  ) : (
                    <PageRemoveButton removal={removal} id={img.id} page={i + 1} total={count} />
                  ))}
              </div>
            ))}
            {pending.map((url) => (
              <PendingTile key={url} url={url} />
            ))}
            {props.onAdd && (
              <PhotoPicker onFiles={props.onAdd} accept={props.accept}>
                {(p) => (
                  <UnstyledButton
                    {...p}
                    aria-label="Add pages"
                    disabled={props.addDisabled}
                    style={{
                      flex: 'none',
                      width: 72,
                      height: 100,
                      border: '1px dashed var(--mantine-color-default-border)',
                      borderRadius: 4,
                    }}
                  >
                    <Stack align="center" gap={2}>
                      <IconPlus size={18} />
                      <Text size="xs">Add</Text>
                    </Stack>
                  </UnstyledButton>
                )}
              </PhotoPicker>
            )}
          </Group>
        </ScrollArea>
      )}
    </Paper>
  );
}
