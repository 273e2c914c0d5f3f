/**
 * One pupil's (or work group's) paper: the bar, the work-group band, the
 * pages and the results side for the paper's state; in the compact layout
 * the pages scroll sideways and the marking action sits in a footer.
 */
import { SimpleGrid, Stack } from '@mantine/core';
import { type ComponentType, useRef, useState } from 'react';
import type { PageSource } from '../lib/prepare';
import { type RosterRow, rowKey, rowName } from '../domain/roster';
import { useCompact } from '../ui/layout';
import { CompactFooter } from './CompactFooter';
import { CompactPages } from './CompactPages';
import type { PageRemoval } from './RemovePages';
import { GroupBand } from './GroupBand';
import { useMarkingOps } from '../ops/markingOps';
import { useReviewOps } from '../ops/reviewOps';
import { useAutoApply } from './autoApply';
import { CommentButton } from './CommentButton';
import { type PageMarksSlotProps, PagesSide } from './PagesSide';
import { MarkingActionButton, PaperBar } from './PaperBar';
import { type MarkingAction, markingAction, remarkLosses } from './paperActions';
import { RemarkConfirm } from './RemarkConfirm';
import { teacherChanges } from '../ops/teacherChanges';
import { statusPill } from '../domain/status';
import { type MarkedResultsProps, ResultsSide } from './ResultsSide';
import { usePageUploads } from './usePageUploads';

/** Page capture as this panel uses it, supplied by the layer that composes the screens. */
export interface PaperCapture {
  /** What "Add pages" offers in the file chooser. */
  accept: string;
  /** Chosen files as page files: PDFs expanded into their pages, other files left out. */
  expand: (files: File[]) => Promise<File[]>;
  /** The photo dialog; it hands over the flattened pages. */
  PhotoDialog: ComponentType<{ opened: boolean; onClose: () => void; onAdd: (files: File[]) => void }>;
  /** The Scan button, feeding this paper. */
  ScanButton: ComponentType<PaperScanProps>;
}

/** What the paper view hands its Scan button. */
export interface PaperScanProps {
  /** The pupil's (or work group's) name. */
  name: string;
  assessmentName: string;
  disabled: boolean;
  receiver: (pages: PageSource[]) => void;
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
  /** Back to the whole class's stack; null when there is no stack to go back to. */
  onAuto: (() => void) | null;
  /** The row's assessment copy is marked as group work. */
  groupWork: boolean;
  /** The results of a marked paper. */
  markedResults: ComponentType<MarkedResultsProps>;
  /** A page image with the paper's marks over it. */
  pageMarks: ComponentType<PageMarksSlotProps>;
  /** Opens the print panel on one page's marks, from 1. */
  onPrintPage?: (page: number) => void;
  capture: PaperCapture;
}

export function PaperPanel(props: PaperPanelProps) {
  const { row, maxScore } = props;
  const compact = useCompact();
  const ops = useMarkingOps();
  const review = useReviewOps();
  const groupWork = props.groupWork || row.workGroup !== null;
  const [busy, setBusy] = useState(0);
  const [camera, setCamera] = useState(false);
  /** What a re-mark would lose, while the teacher is asked about it. */
  const [losses, setLosses] = useState<{ paperId: string; lines: string[] } | null>(null);
  const results = useRef<HTMLDivElement>(null);
  const expanding = useRef<Promise<unknown>>(Promise.resolve());
  const name = rowName(row);
  const paper = row.submission;
  const status = paper?.status;
  const recorded = typeof row.entry.marks === 'number' ? row.entry.marks : null;
  const uploads = usePageUploads({
    assessmentId: row.assessmentId,
    workGroupId: row.workGroup?.id ?? null,
    studentId: row.entry.studentId,
    paper: paper ? { id: paper.id, source: paper.source } : null,
  });

  // A long PDF takes a while to read: files chosen after it wait for it, so
  // the pages reach the paper in the order they were chosen.
  const addChosen = (files: File[]) => {
    const add = uploads.add;
    expanding.current = expanding.current.then(() => props.capture.expand(files)).then(add, () => {});
  };

  const run = async (action: () => Promise<unknown>) => {
    setBusy((n) => n + 1);
    try {
      return await action();
    } finally {
      setBusy((n) => n - 1);
    }
  };
  const act = async (action: MarkingAction, confirmed = false) => {
    if (!paper) return;
    if (action === 'remark' && !confirmed) {
      // The teacher's own changes go with one click only after they said so; a paper with none re-marks at once.
      const lines = remarkLosses(teacherChanges(paper));
      if (lines.length > 0) {
        setLosses({ paperId: paper.id, lines });
        return;
      }
    }
    const done = await run(() =>
      action === 'start' ? ops.start(paper) : action === 'stop' ? ops.stop(paper) : ops.remark(paper),
    );
    if (compact && action === 'start' && done) results.current?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  };

  const apply = (comment?: string) => {
    if (paper) void run(() => review.apply(paper, comment));
  };
  useAutoApply(rowKey(row), paper, () => apply());

  const images = [...(paper?.images ?? [])].sort((a, b) => a.order - b.order);
  // Any call of this view, uploads included, holds back the marking actions.
  const held = busy > 0 || uploads.uploading;
  const removal: PageRemoval | null = paper
    ? {
        disabled: held,
        remove: async (r) =>
          (await run(() =>
            r.kind === 'paper' ? review.removePaper(paper) : review.removePages(paper, r.imageIds),
          )) === true,
      }
    : null;
  const action = markingAction(status);
  const ScanButton = props.capture.ScanButton;
  // Pages scanned into a paper while it is being marked would not be part of its marks.
  const scan = (
    <ScanButton
      name={name}
      assessmentName={props.assessmentName}
      disabled={status === 'grading' || status === 'waiting'}
      receiver={uploads.addPages}
    />
  );
  const firstNames = row.workGroup?.members.map((m) => m.firstName ?? '').filter(Boolean) ?? [];
  const line = [firstNames.join(', '), props.assessmentName].filter(Boolean).join(' · ');

  const marks = { paper, maxScore, PageMarks: props.pageMarks, onPrintPage: props.onPrintPage ?? null };

  const resultsSide = (
    <div ref={results} style={{ scrollMarginTop: 8 }}>
      <ResultsSide
        paper={paper}
        recorded={recorded}
        group={row.workGroup}
        busy={held}
        onStart={() => void act('start')}
        assessmentIds={props.assessmentIds}
        maxScore={maxScore}
        markedResults={props.markedResults}
      />
    </div>
  );

  return (
    <Stack gap="md">
      {losses && losses.paperId === paper?.id && (
        <RemarkConfirm
          name={name}
          losses={losses.lines}
          onCancel={() => setLosses(null)}
          onConfirm={() => {
            setLosses(null);
            void act('remark', true);
          }}
        />
      )}
      <PaperBar
        name={name}
        group={row.workGroup !== null}
        pill={statusPill(row, maxScore)}
        line={line}
        comment={status === 'graded' || status === 'applied' ? <CommentButton disabled={held} onApply={apply} /> : null}
        action={
          !compact && action ? (
            <MarkingActionButton action={action} disabled={held} onClick={() => void act(action)} />
          ) : null
        }
        onNext={props.onNext}
        onAuto={props.onAuto}
        marked={row.marked}
      />
      {groupWork && (
        <GroupBand
          name={name}
          assessmentId={row.assessmentId}
          group={row.workGroup}
          paper={paper}
          maxScore={maxScore}
        />
      )}
      {compact ? (
        <>
          <CompactPages
            key={rowKey(row)}
            name={name}
            images={images}
            pending={uploads.pending}
            removal={removal}
            marks={marks}
          />
          {resultsSide}
          <CompactFooter
            status={status}
            uploading={uploads.uploading}
            busy={busy > 0}
            onAction={(a) => void act(a)}
            onPhotos={uploads.add}
            onCamera={() => setCamera(true)}
          />
          <props.capture.PhotoDialog opened={camera} onClose={() => setCamera(false)} onAdd={uploads.add} />
        </>
      ) : (
        <SimpleGrid type="container" cols={{ base: 1, '760px': 2 }} spacing="md">
          <PagesSide
            paperKey={rowKey(row)}
            name={name}
            images={images}
            pending={uploads.pending}
            onAdd={addChosen}
            accept={props.capture.accept}
            addDisabled={busy > 0}
            scan={scan}
            removal={removal}
            marks={marks}
          />
          {resultsSide}
        </SimpleGrid>
      )}
    </Stack>
  );
}
