/** The pages of a paper in the compact layout: side by side, scrolled sideways. */
import { Group, Paper, ScrollArea, Stack, Text } from '@mantine/core';
import { type PageImage, PendingTile } from './PagesSide';

export function CompactPages(props: { name: string; images: readonly PageImage[]; pending: readonly string[] }) {
  const { images, pending, name } = props;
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
    <ScrollArea scrollbars="x" type="auto" aria-label="Pages">
      <Group gap="xs" wrap="nowrap" align="center" pb={4}>
        {images.map((img, i) => (
          <img
            key={img.id}
            src={img.url}
            alt={`${name} — page ${i + 1}`}
            // The first page is the one in view; the rest load as they are scrolled near.
            loading={i <= 1 ? 'eager' : 'lazy'}
            style={{ height: '55vh', maxWidth: '85vw', objectFit: 'contain', flex: 'none', borderRadius: 4 }}
          />
        ))}
        {pending.map((url) => (
          <PendingTile key={url} url={url} />
        ))}
      </Group>
    </ScrollArea>
  );
}
