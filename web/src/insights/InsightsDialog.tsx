/**
 * " Insights" in the pupil list's tools and the "Class insights" dialog it
 * opens: one copy's insights at a time (chips choose the copy of an
 * assessment worked on as several), and Export, which hands what is shown to
 * whoever prints it.
 */
import { Alert, Button, Chip, Group, Modal, Skeleton, SimpleGrid, Stack, Text, Tooltip } from '@mantine/core';
import { IconChartBar, IconDownload } from '@tabler/icons-react';
import { useState } from 'react';
import { messageWithFallback } from '../api';
import type { Insights } from '../api/types';
import { dialogDescription, exportEnabled, readFailed } from './header';
import { InsightsView, type OpenPupil } from './InsightsView';
import { useInsights } from './queries';

export interface InsightsCopy {
  assessmentId: string;
  className: string;
}

/** What Export hands over: the insights as shown, and the class they are of. */
export interface InsightsReport {
  insights: Insights;
  /** The copy's class, named only for an assessment worked on as several copies. */
  className: string | null;
}

export interface InsightsButtonProps {
  /** The copies worked on together; the first is shown first. */
  copies: readonly InsightsCopy[];
  assessmentName: string;
  /** Opens a pupil's paper; the dialog closes first. */
  onOpenPupil: (assessmentId: string, studentId: string) => void;
  /** Takes the insights to be printed or saved as PDF; Export stays off without it. */
  onExport?: (report: InsightsReport) => void;
}

export function InsightsButton(props: InsightsButtonProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Tooltip label="Class insights">
        <Button size="xs" variant="default" leftSection={<IconChartBar size={14} />} onClick={() => setOpen(true)}>
          {' Insights'}
        </Button>
      </Tooltip>
      <Modal opened={open} onClose={() => setOpen(false)} title="Class insights" size="min(1100px, 96vw)">
        {open && <InsightsDialogBody {...props} onClose={() => setOpen(false)} />}
      </Modal>
    </>
  );
}

function InsightsDialogBody({
  copies,
  assessmentName,
  onOpenPupil,
  onExport,
  onClose,
}: InsightsButtonProps & { onClose: () => void }) {
  const [copyId, setCopyId] = useState(copies[0]?.assessmentId ?? '');
  const copy = copies.find((c) => c.assessmentId === copyId) ?? copies[0];
  const insights = useInsights(copyId);
  const canExport = onExport !== undefined && exportEnabled(insights.data);
  const open: OpenPupil = (studentId) => {
    onClose();
    onOpenPupil(copyId, studentId);
  };
  return (
    <Stack gap="md">
      <Group justify="space-between" wrap="nowrap" align="flex-start">
        <Text size="sm" c="dimmed">
          {dialogDescription(assessmentName)}
        </Text>
        <Tooltip label="Save these insights as a PDF, or print them">
          <span>
            <Button
              size="xs"
              variant="light"
              leftSection={<IconDownload size={14} />}
              disabled={!canExport}
              onClick={() =>
                insights.data &&
                onExport?.({ insights: insights.data, className: copies.length > 1 ? (copy?.className ?? null) : null })
              }
            >
              {' Export'}
            </Button>
          </span>
        </Tooltip>
      </Group>
      {copies.length > 1 && (
        <Chip.Group multiple={false} value={copyId} onChange={setCopyId}>
          <Group gap="xs" role="radiogroup" aria-label="Class">
            {copies.map((c) => (
              <Chip key={c.assessmentId} value={c.assessmentId} size="sm">
                {c.className}
              </Chip>
            ))}
          </Group>
        </Chip.Group>
      )}
      {insights.data ? (
        <InsightsView key={copyId} insights={insights.data} copyId={copyId} onOpen={open} />
      ) : insights.isError ? (
        <Alert color="red" role="alert">
          {messageWithFallback(insights.error, readFailed)}
        </Alert>
      ) : (
        <Stack gap="md" aria-busy="true" aria-label="Loading class insights">
          <SimpleGrid cols={{ base: 2, md: 4 }} spacing="sm">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} height={96} radius="md" />
            ))}
          </SimpleGrid>
          <Skeleton height={80} radius="md" />
          <Skeleton height={160} radius="md" />
        </Stack>
      )}
    </Stack>
  );
}
