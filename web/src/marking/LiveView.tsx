/** The results side of a paper the AI is marking: the run's live streams as they arrive. */
import {
  Alert,
  Badge,
  Collapse,
  Group,
  Loader,
  Paper,
  ScrollArea,
  Stack,
  Text,
  Title,
  UnstyledButton,
} from '@mantine/core';
import { IconAlertTriangle } from '@tabler/icons-react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Suspense, lazy, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { api } from '../api';
import { profile } from '../lib/profile';
import { reread } from '../lib/reread';
import { useSchools } from '../ops/schools';
import { type LiveState, followRun } from './follower';
import { rolledValue, runningScore, sectionBreaks } from '../domain/live';
import { keys } from '../domain/queryKeys';
import { questionResult, resultLabel, scoreText } from '../domain/score';

// The maths typesetter is large; it loads with the first question that needs it.
const FormattedText = lazy(() => import('../ui/FormattedText'));

export const handlePollMs = 3000;
export const handleKeepMs = 50 * 60_000;

export function useRealtimeHandle(submissionId: string, enabled: boolean) {
  const { schoolId } = useSchools();
  return useQuery({
    queryKey: keys.realtime(schoolId, submissionId),
    queryFn: ({ signal }) => api.gradewise.realtime(submissionId, { signal }),
    enabled: enabled && schoolId !== null,
    staleTime: handleKeepMs,
    gcTime: handleKeepMs,
    retry: false,
    refetchInterval: (q) => (q.state.data?.runId ? false : handlePollMs),
  });
}

/** A number that rolls to each new value over 650 ms, ease-out, from 0 when it first appears. */
function Rolling({ value, format }: { value: number; format: (n: number) => string }) {
  const [shown, setShown] = useState(0);
  const from = useRef(0);
  useEffect(() => {
    const start = performance.now();
    const origin = from.current;
    let frame = 0;
    const step = () => {
      const now = rolledValue(origin, value, performance.now() - start);
      from.current = now;
      setShown(now);
      if (now !== value) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [value]);
  return <>{format(shown)}</>;
}

export function LiveView(props: { submissionId: string; assessmentIds: readonly string[]; maxScore: number | null }) {
  const { schoolId } = useSchools();
  const client = useQueryClient();
  const handle = useRealtimeHandle(props.submissionId, true);
  const runId = handle.data?.runId;
  const token = handle.data?.publicAccessToken;
  const [live, setLive] = useState<LiveState>({ snapshot: null, reasoning: '', failed: false });
  const [reasoningOpen, setReasoningOpen] = useState<boolean | null>(null);
  const reasoningView = useRef<HTMLDivElement>(null);
  const idsKey = props.assessmentIds.join(',');

  useEffect(() => {
    if (!runId || !token) return;
    setLive({ snapshot: null, reasoning: '', failed: false });
    return followRun({
      baseUrl: profile.jobServiceApiHost,
      runId,
      token,
      onState: setLive,
      refresh: () => {
        void reread(client, { queryKey: keys.realtime(schoolId, props.submissionId) });
        for (const id of idsKey.split(',')) void reread(client, { queryKey: keys.submissions(schoolId, id) });
      },
    });
  }, [runId, token, client, schoolId, props.submissionId, idsKey]);

  // Only the reasoning panel's own text follows the stream: the work area stays where the teacher put it.
  const reasoningShown = (live.snapshot?.questions.length ?? 0) === 0 || (reasoningOpen ?? false);
  useLayoutEffect(() => {
    const view = reasoningView.current;
    if (view) view.scrollTop = view.scrollHeight;
  }, [live.reasoning, reasoningShown]);

  if (!runId || !token) {
    return (
      <Stack align="center" p="xl" gap="xs">
        <Loader size="xl" />
        <Text fw={600}>Gradewise is marking this paper…</Text>
        <Text c="dimmed">The breakdown appears here as each question is marked.</Text>
      </Stack>
    );
  }
  const questions = live.snapshot?.questions ?? [];
  if (live.failed && questions.length === 0 && live.reasoning === '') {
    return (
      <Alert color="yellow" icon={<IconAlertTriangle />} title="Marking… (live view unavailable)">
        <Text size="sm">
          Couldn't connect to the live feed, but Gradewise is still marking this paper on the server. The result appears
          here the moment it finishes.
        </Text>
        <Group gap="xs" mt="sm">
          <Loader size="xs" />
          <Text size="sm">{' Working…'}</Text>
        </Group>
      </Alert>
    );
  }
  const score = runningScore(live.snapshot, props.maxScore);
  const noQuestions = questions.length === 0;
  const headings = sectionBreaks(questions);
  return (
    <Stack gap="sm" aria-label="Live marking">
      <Paper withBorder p="sm">
        <Group justify="space-between">
          <Group gap="xs">
            <Loader size="sm" />
            <div>
              <Text fw={600}>Marking in progress</Text>
              <Text size="sm" c="dimmed">
                {questions.length} marked
              </Text>
            </div>
          </Group>
          <div style={{ textAlign: 'right' }}>
            <Text fw={700} size="lg" data-testid="live-score">
              <Rolling value={score.earned} format={(n) => scoreText(n)} /> /{' '}
              <Rolling value={score.max} format={(n) => scoreText(n)} />
            </Text>
            <Text size="sm" c="dimmed">
              <Rolling value={score.percent} format={(n) => `${Math.round(n)}%`} />
            </Text>
          </div>
        </Group>
      </Paper>
      <Paper withBorder p="sm">
        <UnstyledButton onClick={() => !noQuestions && setReasoningOpen(!reasoningShown)} w="100%">
          <Group gap="xs">
            {noQuestions && <Loader size="xs" />}
            <Text fw={600}>{noQuestions ? 'Gradewise is reading the paper…' : "Gradewise's reasoning"}</Text>
          </Group>
        </UnstyledButton>
        <Collapse expanded={reasoningShown}>
          <ScrollArea.Autosize mah={200} mt="xs" viewportRef={reasoningView}>
            <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>
              {live.reasoning || 'Thinking…'}
            </Text>
          </ScrollArea.Autosize>
        </Collapse>
      </Paper>
      {noQuestions ? (
        <Text c="dimmed">Marking begins once Gradewise finishes reading the paper…</Text>
      ) : (
        <Stack gap="xs" aria-label="Marked questions">
          {questions.map((q, i) => {
            const known = q.pointsPossible !== null && q.pointsPossible !== undefined;
            const result = known ? questionResult(q.pointsEarned ?? 0, q.pointsPossible!) : null;
            return (
              <div key={`${i}:${q.label}`}>
                {headings[i] && (
                  <Title order={5} mt="xs">
                    {headings[i]}
                  </Title>
                )}
                <Paper withBorder p="xs" data-testid="live-question">
                  <Group gap="xs" wrap="nowrap" align="start">
                    {result ? (
                      <Badge color={result === 'correct' ? 'teal' : result === 'partial' ? 'yellow' : 'red'}>
                        {resultLabel[result]}
                      </Badge>
                    ) : (
                      <Loader size="xs" />
                    )}
                    <Text fw={600}>{q.label}</Text>
                    <Text size="sm" style={{ flex: 1 }} component="div">
                      {q.questionText ? (
                        <Suspense fallback={q.questionText}>
                          <FormattedText text={q.questionText} />
                        </Suspense>
                      ) : (
                        '…'
                      )}
                    </Text>
                    {known && (
                      <Text size="sm">
                        {scoreText(q.pointsEarned)} / {scoreText(q.pointsPossible)}
                      </Text>
                    )}
                  </Group>
                  {q.studentAnswer && (
                    <Text size="sm" c="dimmed">
                      {' Student answer'}: {q.studentAnswer}
                    </Text>
                  )}
                  {q.feedback && <Text size="sm">{q.feedback}</Text>}
                </Paper>
              </div>
            );
          })}
        </Stack>
      )}
    </Stack>
  );
}
