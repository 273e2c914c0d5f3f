/** The pages of a paper in the compact layout: side by side, scrolled sideways. */
import { Button, Group, Paper, ScrollArea, Stack, Text } from '@mantine/core';
import { IconTrash } from '@tabler/icons-react';
import { type PageImage, PendingTile } from './PagesSide';
import { type PageRemoval, PageToggle, RemoveBar, useRemoveMode } from './RemovePages';

export function CompactPages(props: { name: string; images: readonly PageImage[]; pending: readonly string[]; removal?: PageRemoval | null }) {
  const { images, pending, name } = props;
  const removing = useRemoveMode(images.map((i) => i.id));
  const removal = images.length > 0 ? (props.removal ?? null) : null;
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
  return (
    <div>
      {removal &&
        (removing.on ? (
          <RemoveBar mode={removing} removal={removal} />
        ) : (
          <Group justify="flex-end" mb="xs">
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
          </Group>
        ))}
      <ScrollArea scrollbars="x" type="auto" aria-label="Pages">
        <Group gap="xs" wrap="nowrap" align="center" pb={4}>
          {images.map((img, i) => (
            <div key={img.id} style={{ position: 'relative', flex: 'none' }}>
              <img
                src={img.url}
                alt={`${name} — page ${i + 1}`}
                // The first page is the one in view; the rest load as they are scrolled near.
                loading={i <= 1 ? 'eager' : 'lazy'}
                style={{ height: '55vh', maxWidth: '85vw', objectFit: 'contain', display: 'block', borderRadius: 4 }}
              />
              {removal && removing.on && <PageToggle mode={removing} id={img.id} page={i + 1} />}
            </div>
          ))}
          {pending.map((url) => (
            <PendingTile key={url} url={url} />
          ))}
        </Group>
      </ScrollArea>
    </div>
  );
}
