/** The pages of a paper in the compact layout: side by side, scrolled sideways, each with its marks. */
import { ActionIcon, Button, Group, Paper, ScrollArea, Stack, Text, Tooltip } from '@mantine/core';
import { IconPrinter, IconTrash, IconWand } from '@tabler/icons-react';
import { useRef, useState } from 'react';
import { type PageImage, type PaperMarks, PendingTile, printablePage, useFixMarkers } from './PagesSide';
import { type PageRemoval, PageToggle, RemoveBar, useRemoveMode } from './RemovePages';

/** The page whose middle is nearest the middle of the scrolled view, from 1. */
export function pageInView(
  viewport: { scrollLeft: number; clientWidth: number },
  pages: readonly { offsetLeft: number; offsetWidth: number }[],
): number {
  const middle = viewport.scrollLeft + viewport.clientWidth / 2;
  let best = 0;
  pages.forEach((p, i) => {
    const d = Math.abs(p.offsetLeft + p.offsetWidth / 2 - middle);
    const bestPage = pages[best]!;
    if (d < Math.abs(bestPage.offsetLeft + bestPage.offsetWidth / 2 - middle)) best = i;
  });
  return best + 1;
}

export function CompactPages(props: {
  name: string;
  images: readonly PageImage[];
  pending: readonly string[];
  removal?: PageRemoval | null;
  marks: PaperMarks;
}) {
  const { images, pending, name } = props;
  const { paper, maxScore, PageMarks } = props.marks;
  const fixer = useFixMarkers(paper);
  const removing = useRemoveMode(images.map((i) => i.id));
  const removal = images.length > 0 ? (props.removal ?? null) : null;
  const viewport = useRef<HTMLDivElement>(null);
  const pageRefs = useRef<(HTMLElement | null)[]>([]);
  const [inView, setInView] = useState(1);
  const follow = () => {
    const v = viewport.current;
    const pages = pageRefs.current.slice(0, images.length).filter((p): p is HTMLElement => p !== null);
    if (v && pages.length > 0) setInView(pageInView(v, pages));
  };

  if (images.length === 0 && pending.length === 0) {
    return (
      <Paper withBorder p="lg" aria-label="Pages">
        <Stack align="center" gap={4} ta="center">
          <Text fw={600}>No pages yet</Text>
          <Text size="sm" c="dimmed">
            Use Scan or Add pages to put this student's paper here.
          </Text>
        </Stack>
      </Paper>
    );
  }
  const hasMarks = paper !== null && (paper.questions?.length ?? 0) > 0;
  const page = Math.min(inView, Math.max(images.length, 1));
  const canFix = fixer.available && images.length > 0;
  const printPage = printablePage(props.marks, images.length);
  return (
    <Stack gap={4}>
      {removal && removing.on ? (
        <RemoveBar mode={removing} removal={removal} />
      ) : (
        (canFix || removal || printPage) && (
          <Group justify="flex-end" gap="xs">
            {printPage && (
              <Tooltip label="Print this page's markers">
                <ActionIcon
                  variant="default"
                  size="input-xs"
                  aria-label="Print this page's markers"
                  onClick={() => printPage(page)}
                >
                  <IconPrinter size={14} />
                </ActionIcon>
              </Tooltip>
            )}
            {canFix && (
              <Tooltip label="Fix marker positions on this page">
                <Button
                  size="xs"
                  variant="default"
                  leftSection={<IconWand size={14} />}
                  loading={fixer.fixing !== null}
                  onClick={() => void fixer.fix(page)}
                >
                  Fix markers
                </Button>
              </Tooltip>
            )}
            {removal && (
              <Button
                variant="default"
                size="xs"
                leftSection={<IconTrash size={14} />}
                aria-label="Select pages to remove"
                disabled={removal.disabled}
                onClick={removing.start}
              >
                {' Remove pages'}
              </Button>
            )}
          </Group>
        )
      )}
      <ScrollArea scrollbars="x" type="auto" aria-label="Pages" viewportRef={viewport} onScrollPositionChange={follow}>
        <Group gap="xs" wrap="nowrap" align="center" pb={4}>
          {images.map((img, i) => {
            const image = (
              <img
                src={img.url}
                alt={`${name} — page ${i + 1}`}
                // The first page is the one in view; the rest load as they are scrolled near.
                loading={i <= 1 ? 'eager' : 'lazy'}
                style={{ height: '55vh', maxWidth: '85vw', objectFit: 'contain', display: 'block', borderRadius: 4 }}
              />
            );
            return (
              <div
                key={img.id}
                ref={(el) => void (pageRefs.current[i] = el)}
                style={{ position: 'relative', flex: 'none' }}
              >
                {hasMarks ? (
                  <PageMarks paper={paper} page={i + 1} pageCount={images.length} maxScore={maxScore}>
                    {image}
                  </PageMarks>
                ) : (
                  image
                )}
                {removal && removing.on && <PageToggle mode={removing} id={img.id} page={i + 1} />}
              </div>
            );
          })}
          {pending.map((url) => (
            <PendingTile key={url} url={url} />
          ))}
        </Group>
      </ScrollArea>
    </Stack>
  );
}
