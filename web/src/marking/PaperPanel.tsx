/**
 * One pupil's (or work group's) paper: its pages with pending uploads, the
 * single-paper actions, and the results side for its state.
 */
import { Alert, Button, FileButton, Group, Image, Paper, SimpleGrid, Stack, Text, Title, Tooltip } from '@mantine/core';
import { IconPlayerStop, IconPlus, IconRefresh } from '@tabler/icons-react';
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { messageWithFallback } from '../api';
import type { Submission } from '../api/types';
import { prepareForUpload } from '../capture/prepare';
import { type RosterRow, rowName } from '../assessments/roster';
import { useOnline } from '../shell/online';
import { useSchools } from '../shell/schools';
import { LiveView } from './LiveView';
import { type MarkingOps, pageNotice, submissionsKey, useMarkingOps } from './operations';
import { type PaperTarget, createPageChain } from './pageChain';
import { scoreText } from './score';
import { StatusBadge } from './StatusBadge';

type FullPaper = Submission & {
  source?: string | null;
  images?: { id: string; url: string; order: number }[];
  totalEarned?: number | null;
  totalPossible?: number | null;
  questions?: { label?: string; pointsEarned?: number; pointsPossible?: number }[];
};

interface PaperOwner {
  name: string;
  assessmentId: string;
  studentId: string;
  workGroupId: string | null;
  paper: FullPaper | null;
  hasMark: boolean;
}

export interface PaperPanelProps {
  /** The open pupil's (or work group's) roster row. */
  row: RosterRow;
  /** Every copy worked on together, for the lists a marking change re-reads. */
  assessmentIds: readonly string[];
  maxScore: number | null;
  assessmentName: string;
  /** Opens the next pupil to mark; null after the last row. */
  onNext: (() => void) | null;
}

function ownerOf(row: RosterRow): PaperOwner {
  return {
    name: rowName(row),
    assessmentId: row.assessmentId,
    studentId: row.entry.studentId,
    workGroupId: row.workGroup?.id ?? null,
    paper: row.submission,
    hasMark: row.entry.marks !== null && row.entry.marks !== undefined,
  };
}

interface Pending {
  batch: number;
  urls: string[];
}

export function PaperPanel(props: PaperPanelProps) {
  const owner = ownerOf(props.row);
  const ops = useMarkingOps();
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const online = useOnline();
  const [busy, setBusy] = useState(0);
  const [pending, setPending] = useState<Pending[]>([]);
  const batchNo = useRef(0);
  // Cleared after each pick so that choosing the same files again still adds them.
  const resetFiles = useRef<() => void>(null);
  const paper = owner.paper;
  const status = paper?.status;

  const addPages = useMemo(
    () =>
      createPageChain({
        prepare: (files) => Promise.all(files.map((file) => prepareForUpload({ file }))),
        create: (body) => import('../api').then(({ api }) => api.gradewise.create(body)),
        append: (id, images) => import('../api').then(({ api }) => api.gradewise.images(id, images)),
        onDone: (outcome) => {
          if (outcome.kind === 'failed') {
            pageNotice(messageWithFallback(outcome.error, outcome.creating ? "Couldn't upload the paper." : "Couldn't add the pages."), true);
          } else {
            pageNotice(outcome.kind === 'created' ? 'Pages saved as a draft.' : 'Pages added.');
            void client.invalidateQueries({ queryKey: submissionsKey(schoolId, outcome.target.assessmentId) });
          }
        },
      }),
    [client, schoolId],
  );

  // Opening another pupil drops the previous one's pending thumbnails.
  useEffect(
    () => () =>
      setPending((list) => {
        for (const p of list) for (const url of p.urls) URL.revokeObjectURL(url);
        return [];
      }),
    [owner.assessmentId, owner.studentId, owner.workGroupId],
  );

  const run = async (action: () => Promise<unknown>) => {
    setBusy((n) => n + 1);
    try {
      await action();
    } finally {
      setBusy((n) => n - 1);
    }
  };

  const onFiles = (files: File[]) => {
    resetFiles.current?.();
    if (files.length === 0) return;
    const batch = ++batchNo.current;
    const urls = files.map((f) => URL.createObjectURL(f));
    setPending((list) => [...list, { batch, urls }]);
    const target: PaperTarget = {
      assessmentId: owner.assessmentId,
      workGroupId: owner.workGroupId,
      studentId: owner.studentId,
      paper: paper ? { id: paper.id, source: paper.source } : null,
    };
    void addPages(target, files).then(() => {
      for (const url of urls) URL.revokeObjectURL(url);
      setPending((list) => list.filter((p) => p.batch !== batch));
    });
  };

  const images = [...(paper?.images ?? [])].sort((a, b) => a.order - b.order);
  const uploading = pending.length > 0;
  // Any call of this view, uploads included, holds back the other actions.
  const held = busy > 0 || uploading;
  const canStop = status === 'grading' || status === 'waiting';
  const canRemark = status === 'graded' || status === 'applied' || status === 'failed' || status === 'cancelled';

  return (
    <Stack gap="md">
      <Group justify="space-between">
        <Group gap="xs">
          <div>
            <Group gap="xs">
              <Title order={3}>{owner.name}</Title>
              {paper && <StatusBadge status={paper.status} error={paper.error} />}
            </Group>
            <Text size="sm" c="dimmed">
              {props.assessmentName}
            </Text>
          </div>
        </Group>
        <Group gap="xs">
          <FileButton onChange={onFiles} accept="image/*" multiple resetRef={resetFiles}>
            {(p) => (
              <Button {...p} variant="default" leftSection={<IconPlus size={16} />} disabled={busy > 0}>
                {' Add pages'}
              </Button>
            )}
          </FileButton>
          {status === 'draft' && (
            <Button disabled={held} onClick={() => void run(() => ops.start(paper!))}>
              Start Marking
            </Button>
          )}
          {canStop && (
            <Button color="red" variant="light" leftSection={<IconPlayerStop size={16} />} disabled={held} onClick={() => void run(() => ops.stop(paper!))}>
              {' Stop marking'}
            </Button>
          )}
          {canRemark && (
            <Tooltip label="Mark this paper again — its current marks are replaced">
              <Button variant="light" leftSection={<IconRefresh size={16} />} disabled={held} onClick={() => void run(() => ops.remark(paper!))}>
                {' Re-mark'}
              </Button>
            </Tooltip>
          )}
          {props.onNext && (
            <Tooltip label="Open the next student to mark">
              <Button variant="default" onClick={props.onNext}>
                {'Next '}
              </Button>
            </Tooltip>
          )}
        </Group>
      </Group>
      {(images.length > 0 || uploading) && (
        <SimpleGrid cols={{ base: 3, sm: 5 }} spacing="xs" aria-label="Pages">
          {images.map((img, i) => (
            <Image key={img.id} src={img.url} alt={`Page ${i + 1}`} radius="sm" h={120} fit="contain" />
          ))}
          {pending.flatMap((p) =>
            p.urls.map((url) => (
              <Paper key={url} withBorder pos="relative" data-testid="pending-page">
                <Image src={url} alt="" h={120} fit="contain" opacity={0.5} />
                <Text size="xs" ta="center">
                  {online ? 'Uploading…' : 'Waiting for a connection…'}
                </Text>
              </Paper>
            )),
          )}
        </SimpleGrid>
      )}
      <ResultsSide owner={owner} ops={ops} busy={held} run={run} assessmentIds={props.assessmentIds} maxScore={props.maxScore} />
    </Stack>
  );
}

function ResultsSide(props: {
  owner: PaperOwner;
  ops: MarkingOps;
  busy: boolean;
  run: (a: () => Promise<unknown>) => Promise<void>;
  assessmentIds: readonly string[];
  maxScore: number | null;
}) {
  const paper = props.owner.paper;
  if (!paper) {
    if (props.owner.hasMark) return null;
    return (
      <Panel title="Not marked yet">
        This student hasn't been marked with Gradewise. Upload their paper and start a run to see the breakdown here.
      </Panel>
    );
  }
  switch (paper.status) {
    case 'draft':
      return (
        <Panel title="Ready to mark">
          The pages are saved. Start Marking to have Gradewise mark them.
          <Button mt="sm" disabled={props.busy} onClick={() => void props.run(() => props.ops.start(paper))}>
            Start Marking
          </Button>
        </Panel>
      );
    case 'waiting':
      return (
        <Panel title="The AI service is at capacity">
          This paper is queued and will be marked automatically as soon as there's capacity. You can keep working.
        </Panel>
      );
    case 'grading':
      return <LiveView submissionId={paper.id} assessmentIds={props.assessmentIds} maxScore={props.maxScore} />;
    case 'failed':
      return (
        <Alert color="red" title="Marking failed">
          {paper.error || 'Something went wrong while marking this paper.'}
        </Alert>
      );
    case 'cancelled':
      return (
        <Alert color="orange" title="Marking was stopped">
          This run was cancelled before it finished. Start a new run to mark this paper.
        </Alert>
      );
    default:
      return (
        <Paper withBorder p="md" aria-label="Results">
          <Text fw={700} size="xl" data-testid="paper-total">
            {scoreText(paper.totalEarned)} / {scoreText(props.maxScore ?? paper.totalPossible)}
          </Text>
          <Stack gap={4} mt="sm">
            {(paper.questions ?? []).map((q, i) => (
              <Group key={i} justify="space-between">
                <Text size="sm">{q.label}</Text>
                <Text size="sm">
                  {scoreText(q.pointsEarned)} / {scoreText(q.pointsPossible)}
                </Text>
              </Group>
            ))}
          </Stack>
        </Paper>
      );
  }
}

function Panel(props: { title: string; children: React.ReactNode }) {
  return (
    <Paper withBorder p="md">
      <Text fw={600}>{props.title}</Text>
      <Text size="sm" c="dimmed" component="div">
        {props.children}
      </Text>
    </Paper>
  );
}
