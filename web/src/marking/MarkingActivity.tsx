/** The Marking activity panel: server probe, recent papers, what is marking and what failed lately. */
import { Badge, Button, Group, Loader, Modal, Paper, SimpleGrid, Stack, Text, Title } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { IconAlertTriangle, IconArrowLeft, IconCircleCheck, IconClock } from '@tabler/icons-react';
import { useQueries, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { api, messageWithFallback } from '../api';
import { keys } from '../domain/queryKeys';
import type { AssessmentScores, Submission } from '../api/types';
import { age } from '../lib/format';
import { reread } from '../lib/reread';
import { hostVersion, insideShell } from '../native';
import { activitySections, markingNowLine, paperTitle, probeTile } from './activity';
import { useOnline } from '../lib/online';

const probeEveryMs = 15_000;
const recentEveryMs = 10_000;
const clockEveryMs = 15_000;

const toneColor = { bad: 'red', warning: 'yellow', good: 'green' } as const;

function Tile({ label, value, color }: { label: string; value: string; color?: string | undefined }) {
  return (
    <Paper withBorder p="sm" radius="md">
      <Text size="xs" c="dimmed">
        {label}
      </Text>
      <Text fw={700} c={color}>
        {value}
      </Text>
    </Paper>
  );
}

function useClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), clockEveryMs);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

function ActivityContent({ schoolId }: { schoolId: string | null }) {
  const online = useOnline();
  const now = useClock();
  const queryClient = useQueryClient();

  const probe = useQuery({
    queryKey: keys.ping(schoolId),
    queryFn: async ({ signal }) => {
      const started = performance.now();
      await api.me.assignments({ signal });
      return performance.now() - started;
    },
    refetchInterval: probeEveryMs,
    retry: false,
    gcTime: 0,
    staleTime: 0,
  });
  const recent = useQuery({
    queryKey: keys.recent(schoolId),
    queryFn: ({ signal }) => api.gradewise.list({ limit: 100 }, { signal }),
    refetchInterval: recentEveryMs,
    enabled: schoolId !== null,
  });
  const appVersion = useQuery({
    queryKey: keys.appVersion(),
    queryFn: () => hostVersion() ?? 'Browser',
    enabled: insideShell(),
    staleTime: Infinity,
  });

  const papers = recent.data ?? [];
  const sections = activitySections(papers);
  const shownAssessments = [...new Set([...sections.markingNow, ...sections.failed].map((p) => p.assessmentId))];
  const scoreQueries = useQueries({
    queries: shownAssessments.map((id) => ({
      queryKey: keys.scores(schoolId, id),
      queryFn: ({ signal }: { signal: AbortSignal }) => api.assessments.scores.list(id, { signal }),
      retry: false,
    })),
  });
  const scores = new Map<string, AssessmentScores>();
  shownAssessments.forEach((id, i) => {
    const sheet = scoreQueries[i]?.data;
    if (sheet) scores.set(id, sheet);
  });

  const act = async (run: () => Promise<unknown>, fallback: string) => {
    try {
      await run();
    } catch (error) {
      notifications.show({ color: 'red', message: messageWithFallback(error, fallback) });
    } finally {
      await reread(queryClient, { queryKey: keys.marking(schoolId) });
    }
  };

  const probeShown = probeTile(online, probe.isError, probe.data);
  const loaded = recent.isSuccess;

  return (
    <Stack gap="md">
      <SimpleGrid cols={3} spacing="sm">
        <Tile label="Server" value={probeShown.text} color={probeShown.tone ? toneColor[probeShown.tone] : undefined} />
        <Tile label="Marked lately" value={loaded ? String(sections.markedLately) : '…'} />
        <Tile label="App" value={insideShell() ? (appVersion.data ?? '…') : 'Browser'} />
      </SimpleGrid>
      {sections.models.length > 0 && (
        <Text size="sm" c="dimmed">
          Marking with {sections.models.join(', ')}
        </Text>
      )}

      <section aria-label="Marking now">
        <Group gap="xs" mb={6}>
          <Title order={4}>Marking now</Title>
          <Badge size="sm" variant="light">
            {sections.markingNow.length}
          </Badge>
        </Group>
        {sections.markingNow.length === 0 ? (
          <Text size="sm" c="dimmed">
            Nothing is marking right now.
          </Text>
        ) : (
          <Stack gap={6}>
            {sections.markingNow.map((paper) => (
              <MarkingNowRow
                key={paper.id}
                paper={paper}
                title={paperTitle(paper, scores)}
                now={now}
                onStop={() => act(() => api.gradewise.cancel(paper.id), "Couldn't stop the marking.")}
              />
            ))}
          </Stack>
        )}
      </section>

      <section aria-label="Failed lately">
        <Group gap="xs" mb={6}>
          <Title order={4}>Failed lately</Title>
          <Badge size="sm" variant="light" color="red">
            {sections.failed.length}
          </Badge>
        </Group>
        {sections.failed.length === 0 ? (
          <Text size="sm" c="dimmed">
            No failures in the latest papers.
          </Text>
        ) : (
          <Stack gap={6}>
            {sections.failed.map((paper) => (
              <Paper key={paper.id} withBorder p="xs" radius="md">
                <Group justify="space-between" wrap="nowrap">
                  <div>
                    <Text size="sm" fw={600}>
                      {paperTitle(paper, scores)}
                    </Text>
                    <Text size="xs" c="dimmed">
                      {paper.error || 'Marking failed'} · {age(paper.updatedAt, now)}
                    </Text>
                  </div>
                  <ActionButton
                    label="Retry"
                    onClick={() => act(() => api.gradewise.startBatch([paper.id]), "Couldn't start marking.")}
                  />
                </Group>
              </Paper>
            ))}
          </Stack>
        )}
      </section>

      {loaded && sections.markingNow.length === 0 && sections.failed.length === 0 && (
        <Group gap={6} c="green">
          <IconCircleCheck size={18} />
          <Text size="sm"> All clear.</Text>
        </Group>
      )}
    </Stack>
  );
}

function ActionButton({ label, onClick }: { label: string; onClick: () => Promise<void> }) {
  const [busy, setBusy] = useState(false);
  return (
    <Button
      size="xs"
      variant="light"
      loading={busy}
      // A long title beside it wraps; the button keeps its whole label.
      style={{ flexShrink: 0 }}
      onClick={() => {
        setBusy(true);
        void onClick().finally(() => setBusy(false));
      }}
    >
      {label}
    </Button>
  );
}

function MarkingNowRow({
  paper,
  title,
  now,
  onStop,
}: {
  paper: Submission;
  title: string;
  now: number;
  onStop: () => Promise<void>;
}) {
  const line = markingNowLine(paper, now);
  const icon =
    line.kind === 'queued' ? (
      <IconClock size={16} />
    ) : line.kind === 'stalled' ? (
      <IconAlertTriangle size={16} color="orange" />
    ) : (
      <Loader size={14} />
    );
  return (
    <Paper withBorder p="xs" radius="md">
      <Group justify="space-between" wrap="nowrap">
        <Group gap="xs" wrap="nowrap">
          {icon}
          <div>
            <Text size="sm" fw={600}>
              {title}
            </Text>
            <Text size="xs" c="dimmed">
              {line.text}
            </Text>
          </div>
        </Group>
        <ActionButton label="Stop" onClick={onStop} />
      </Group>
    </Paper>
  );
}

export function MarkingActivityPanel({
  opened,
  onClose,
  compact,
  schoolId,
}: {
  opened: boolean;
  onClose: () => void;
  compact: boolean;
  schoolId: string | null;
}) {
  const description = "What's marking across the school, and anything that went wrong.";
  return (
    <Modal
      opened={opened}
      onClose={onClose}
      fullScreen={compact}
      size="lg"
      title={
        <Group gap="xs">
          {compact && (
            <Button variant="subtle" size="xs" leftSection={<IconArrowLeft size={16} />} onClick={onClose}>
              Back
            </Button>
          )}
          <div>
            <Title order={3}>Marking activity</Title>
            <Text size="sm" c="dimmed">
              {description}
            </Text>
          </div>
        </Group>
      }
      withCloseButton={!compact}
    >
      {opened && <ActivityContent schoolId={schoolId} />}
    </Modal>
  );
}
