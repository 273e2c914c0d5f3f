/** The demo scanner at work, at the foot of the screen: the sheet going through and how far the stack is. */
import { Affix, Badge, Group, Image, Paper, Progress, Stack, Text } from '@mantine/core';
import { useStore } from 'zustand';
import { useCaptureServices } from './services';

export function DemoFeedOverlay() {
  const { store } = useCaptureServices();
  const feed = useStore(store, (s) => s.feed);
  if (!feed) return null;
  const label = `Scanning sheet ${feed.sheet} of ${feed.sheets}`;
  return (
    <Affix position={{ bottom: 16, left: '50%' }} style={{ transform: 'translateX(-50%)' }}>
      <Paper withBorder shadow="md" p="sm" w={360} role="status" aria-label={label}>
        <Group gap="sm" wrap="nowrap" align="stretch">
          <Image src={feed.url} alt="" w={64} h={88} fit="contain" />
          <Stack gap={4} style={{ flex: 1, minWidth: 0 }}>
            <Group justify="space-between" gap="xs">
              <Text size="sm" fw={600}>
                Demo scanner
              </Text>
              <Badge size="xs" variant="light">
                Simulation
              </Badge>
            </Group>
            <Group justify="space-between" gap="xs">
              <Text size="xs">{`Sheet ${feed.sheet} of ${feed.sheets} · ${feed.side}`}</Text>
              <Text size="xs" c="dimmed">{`${feed.page}/${feed.pages}`}</Text>
            </Group>
            <Progress value={(feed.page / feed.pages) * 100} size="sm" aria-label="Feed progress" />
          </Stack>
        </Group>
      </Paper>
    </Affix>
  );
}
