/**
 * The unassigned papers of an assessment: papers kept on the server without a
 * pupil, until the teacher says whose they are or has their names read again.
 * Hidden while there are none.
 */
import {
  ActionIcon,
  Badge,
  Button,
  Group,
  Image,
  Loader,
  Modal,
  Paper,
  Stack,
  Text,
  Title,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { IconRefresh, IconTrash } from '@tabler/icons-react';
import { useQueryClient } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { api } from '../api';
import type { UnassignedPaper } from '../api/types';
import type { RosterRow } from '../domain/roster';
import { useSchools } from '../ops/schools';
import { useCompact } from '../ui/layout';
import { type LookupView, type StartedPaper, type UnassignedServer, unassignedOps } from './operations';
import { PupilPicker } from './PupilPicker';
import { useUnassignedPapers } from './queries';
import {
  type Notice,
  keptLabel,
  looksLikeLabel,
  pagesOf,
  readAsLabel,
  reidentifyAllTooltip,
  removeQuestion,
  suggestionFor,
} from './rules';

export interface UnassignedPapersProps {
  /** The opened assessment, whose scan session records the papers whose marking starts here. */
  assessmentId: string;
  /** Every copy of the assessment (one per class); the list is the union of theirs. Just the assessment when left out. */
  copyIds?: readonly string[] | undefined;
  /** The roster rows of all copies: whom a paper can be given to. */
  rows: readonly RosterRow[];
  /** While the assessment is being created nothing is read. */
  saving?: boolean | undefined;
  /** A paper given to a pupil whose marking started. */
  onStarted?: ((paper: StartedPaper) => void) | undefined;
}

const colors = { success: 'green', info: 'blue', error: 'red' } as const;
const notify = (n: Notice) => notifications.show({ color: colors[n.kind], message: n.message });

const server: UnassignedServer = {
  assign: (paperId, body) => api.gradewise.assignUnassigned(paperId, body),
  startBatch: (ids) => api.gradewise.startBatch(ids),
  locate: (paperId) => api.gradewise.locateUnassigned(paperId),
  remove: (paperId) => api.gradewise.removeUnassigned(paperId),
};

export function UnassignedPapers({ assessmentId, copyIds, rows, saving, onStarted }: UnassignedPapersProps) {
  const copies = copyIds ?? [assessmentId];
  const papers = useUnassignedPapers(copies, saving);
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const compact = useCompact();
  const ops = useMemo(
    () => unassignedOps({ client, schoolId, server, notify, onStarted }),
    [client, schoolId, onStarted],
  );

  // Per-view state of re-identification: the papers being looked up, and whom the last look-up found.
  const [looking, setLooking] = useState<ReadonlySet<string>>(new Set());
  const [found, setFound] = useState<ReadonlyMap<string, string>>(new Map());
  const view: LookupView = {
    looking: (id, on) =>
      setLooking((s) => {
        const next = new Set(s);
        if (on) next.add(id);
        else next.delete(id);
        return next;
      }),
    suggest: (id, studentId) => setFound((m) => new Map(m).set(id, studentId)),
  };
  const reidentify = (which: readonly UnassignedPaper[]) => void ops.reidentify(which, rows, view);

  if (papers.length === 0) return null;
  const busy = looking.size > 0;
  const count = (
    <Badge variant="light" color="gray" aria-label={`${papers.length} unassigned`}>
      {papers.length}
    </Badge>
  );
  const reidentifyAll = (
    <Tooltip label={reidentifyAllTooltip(copies.length)} multiline maw={320}>
      <Button
        size="xs"
        variant="default"
        leftSection={busy ? <Loader size={12} /> : <IconRefresh size={14} />}
        disabled={busy}
        onClick={() => reidentify(papers.filter((p) => !looking.has(p.id)))}
      >
        {busy ? 'Re-identifying…' : 'Re-identify'}
      </Button>
    </Tooltip>
  );

  return (
    <Paper component="section" aria-label="Unassigned papers" withBorder={!compact} p={compact ? 0 : 'md'}>
      <Group justify="space-between" align="flex-start" mb="sm">
        <div>
          <Group gap="xs">
            <Title order={compact ? 4 : 3}>Unassigned papers</Title>
            {count}
          </Group>
          {!compact && (
            <Text size="sm" c="dimmed">
              Kept on the assessment until you say whose they are
            </Text>
          )}
        </div>
        {reidentifyAll}
      </Group>
      <Stack gap="sm" role="list" aria-label="Unassigned papers">
        {papers.map((paper) => (
          <PaperRow
            key={paper.id}
            paper={paper}
            rows={rows}
            suggestion={suggestionFor(paper, found, rows)}
            looking={looking.has(paper.id)}
            onAssign={(row) => void ops.assign(paper, row)}
            onReidentify={() => reidentify([paper])}
            onRemove={() => void ops.remove(paper)}
          />
        ))}
      </Stack>
    </Paper>
  );
}

function PaperRow(props: {
  paper: UnassignedPaper;
  rows: readonly RosterRow[];
  suggestion: RosterRow | null;
  looking: boolean;
  onAssign: (row: RosterRow) => void;
  onReidentify: () => void;
  onRemove: () => void;
}) {
  const { paper, suggestion, looking } = props;
  const pages = pagesOf(paper);
  const readAs = readAsLabel(paper);
  const [shown, setShown] = useState<number | null>(null);
  const confirmRemove = () =>
    modals.openConfirmModal({
      title: removeQuestion(pages.length),
      labels: { confirm: 'Remove paper', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: props.onRemove,
    });
  return (
    <Paper role="listitem" withBorder p="sm" inert={looking} aria-busy={looking} style={{ opacity: looking ? 0.5 : 1 }}>
      <Group justify="space-between" align="flex-start" wrap="nowrap">
        <Stack gap={6}>
          <Group gap="xs">
            <PupilPicker rows={props.rows} pages={pages.length} disabled={looking} onPick={props.onAssign} />
            <Tooltip label="Read the name on this paper again and mark it if the student is found" multiline maw={280}>
              <Button size="xs" variant="subtle" disabled={looking} onClick={props.onReidentify}>
                {looking ? 'Re-identifying…' : 'Re-identify'}
              </Button>
            </Tooltip>
            {suggestion && (
              <Tooltip label="Gradewise wasn't sure — use its best guess">
                <Button size="xs" variant="outline" disabled={looking} onClick={() => props.onAssign(suggestion)}>
                  {looksLikeLabel(suggestion)}
                </Button>
              </Tooltip>
            )}
          </Group>
          {looking && (
            <Group gap={6}>
              <Loader size={12} />
              <Text size="sm" c="dimmed">
                {' Reading the name again'}
              </Text>
            </Group>
          )}
          <Group gap="md">
            {readAs && <Text size="sm">{readAs}</Text>}
            <Text size="sm" c="dimmed">
              {keptLabel(paper.createdAt)}
            </Text>
          </Group>
        </Stack>
        <Tooltip label="Remove this paper">
          <ActionIcon
            variant="subtle"
            color="red"
            aria-label="Remove this paper"
            disabled={looking}
            onClick={confirmRemove}
          >
            <IconTrash size={16} />
          </ActionIcon>
        </Tooltip>
      </Group>
      <Group gap="xs" mt="xs">
        {pages.map((page, i) => (
          <Tooltip key={page.id} label="See the page">
            <UnstyledButton
              aria-label={`See page ${i + 1}`}
              onClick={() => setShown(i)}
              style={{ position: 'relative' }}
            >
              <Image
                src={page.url}
                alt=""
                w={56}
                h={79}
                fit="cover"
                radius="sm"
                style={{ border: '1px solid var(--mantine-color-gray-3)' }}
              />
              <Badge size="xs" variant="filled" color="dark" style={{ position: 'absolute', left: 2, bottom: 2 }}>
                {i + 1}
              </Badge>
            </UnstyledButton>
          </Tooltip>
        ))}
      </Group>
      <Modal
        opened={shown !== null}
        onClose={() => setShown(null)}
        size="xl"
        title={shown !== null ? `Page ${shown + 1}` : ''}
      >
        {shown !== null && pages[shown] && <Image src={pages[shown].url} alt={`Page ${shown + 1}`} fit="contain" />}
      </Modal>
    </Paper>
  );
}
