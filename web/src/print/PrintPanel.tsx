/**
 * The print panel: pupils and their tray order at the left, the preview in
 * the middle, the settings and the print queue at the right. It keeps the
 * teacher's choices and renders what panelView.ts derives from them; its jobs
 * go out and are followed through usePanelJobs.
 */
import {
  ActionIcon,
  Box,
  Button,
  Group,
  Modal,
  NumberInput,
  SegmentedControl,
  Stack,
  Text,
  Tooltip,
} from '@mantine/core';
import { IconFileTypePdf, IconMinus, IconPlus, IconPrinter, IconX } from '@tabler/icons-react';
import { type ReactNode, useMemo, useState } from 'react';
import { platform } from '../native';
import { useCompact } from '../ui/layout';
import { byClassAndName, inStoredOrder, pupilId, trayOrderKey } from './candidates';
import { ResultReport, resultsTableParts } from './documents';
import { useImageSizes } from './imageSizes';
import { type SentPrintJob, newJobs } from './jobs';
import type { PrintJobStore } from './jobStore';
import { MarksSettings } from './MarksSettings';
import type { Sheet } from './pages';
import { type PanelChoices, initialChoices, markedImages, panelView } from './panelView';
import { usePanelJobs } from './panelJobs';
import { Preview } from './Preview';
import { PrinterPicker, usePrinters } from './PrinterPicker';
import { PrintRoot } from './printRoot';
import { PupilPicker } from './PupilPicker';
import { forgetTrayOrder, readTrayOrder, saveTrayOrder } from './trayOrder';
import { PrintQueueSection } from './queue/PrintQueue';
import { type PrintRequest, requestCandidates, requestRoster } from './request';
import type { TableFor } from './resultsTable';
import type { MarksSheetComponent } from './sheets';
import { manualDuplexText, noPositionsWarning, pagesOfAll } from './texts';
import classes from './print.module.css';

export interface PrintPanelProps {
  request: PrintRequest;
  /** Draws one sheet of marks. */
  sheet: MarksSheetComponent;
  /** Where the panel's jobs are kept; a store of its own when not given. */
  jobs?: PrintJobStore;
  onClose: () => void;
}

export function PrintPanel({ request, sheet: MarksSheet, jobs, onClose }: PrintPanelProps) {
  const compact = useCompact();
  const inShell = platform.inShell && platform.windows;
  const cands = useMemo(() => requestCandidates(request), [request]);
  const orderKey = trayOrderKey(requestRoster(request));
  const [choices, setChoices] = useState<PanelChoices>(() => initialChoices(request, cands, readTrayOrder(orderKey)));
  const choose = (change: Partial<PanelChoices>) => setChoices((was) => ({ ...was, ...change }));
  const { picked, markerScale, blackInk, copies } = choices;
  const [choosing, setChoosing] = useState(false);
  const printers = usePrinters(inShell);
  const today = useMemo(() => new Date(), []);

  const urls = useMemo(() => markedImages(request, cands, picked).flat(), [request, cands, picked]);
  const sizes = useImageSizes(urls);
  const view = useMemo(
    () => panelView({ request, candidates: cands, ...choices, sizes }),
    [request, cands, choices, sizes],
  );
  const { document: document_, marks: isMarks, plan, pickedRows, papers, images, title, subtitle } = view;

  const panelJobs = usePanelJobs({
    inShell,
    chosenPrinter: printers.chosen?.name ?? null,
    printers: printers.printers,
    store: jobs,
  });
  const { sending } = panelJobs;

  const onPicked = (next: string[], moved: boolean) => {
    choose({ picked: next });
    if (moved) saveTrayOrder(orderKey, cands, next);
  };
  const onAddMany = (ids: string[]) => choose({ picked: [...picked, ...inStoredOrder(ids, readTrayOrder(orderKey))] });
  const onByName = () => {
    choose({ picked: [...pickedRows].sort(byClassAndName).map(pupilId) });
    forgetTrayOrder(orderKey);
  };

  const sheetNodes = (sheets: readonly Sheet[]) =>
    sheets.map((s, i) => (
      <div key={i} className={classes.printSheet}>
        <MarksSheet
          paper={s.page === null ? null : papers[s.paper]!}
          page={s.page}
          image={s.page === null ? null : (sizes.get(images[s.paper]![s.page - 1]!) ?? null)}
          markerScale={markerScale}
          blackInk={blackInk}
          forPrint
        />
      </div>
    ));
  /** The document's parts, each starting on a new page. */
  const documentParts = (): ReactNode[] => {
    if (request.kind === 'insights') return [request.report];
    if (document_ === 'table')
      return resultsTableParts({
        rows: view.tableRows,
        assessmentName: request.assessmentName,
        maxScore: request.maxScore,
        today,
      });
    return pickedRows.map((r) => (
      <ResultReport row={r} assessmentName={request.assessmentName} maxScore={request.maxScore} today={today} />
    ));
  };
  const documentNodes = () =>
    documentParts().map((part, i) => (
      <div key={i} className={classes.reportBreak}>
        {part}
      </div>
    ));

  const canPress = view.printable;
  const press = (target: SentPrintJob['target']) => {
    if (picked.length > 1) saveTrayOrder(orderKey, cands, picked);
    const made = newJobs({
      firstId: panelJobs.nextId(),
      target,
      document: document_,
      plan,
      setup: view.setup,
      printer: inShell && target === 'print' ? (printers.chosen?.name ?? null) : null,
      copies,
      blackInk,
      title,
      subtitle,
      assessmentName: request.assessmentName,
      pupilNames: view.pupilNames,
      severalCandidates: view.several,
    });
    panelJobs.add(
      made.map(({ job, sheets }) => ({
        job,
        setup: view.setup,
        pages: isMarks ? sheetNodes(sheets) : documentNodes(),
      })),
    );
  };

  const { pickerShown } = view;
  const width = compact ? '100%' : `min(calc(100vw - 3rem), ${pickerShown ? 1760 : 1500}px)`;
  const picker = pickerShown && (
    <PupilPicker
      candidates={cands}
      picked={picked}
      onPicked={onPicked}
      onAddMany={onAddMany}
      onByName={onByName}
      withoutPaper={view.withoutPaper}
    />
  );
  const preview = (
    <Preview
      sheet={MarksSheet}
      empty={view.empty}
      ready={view.ready}
      marks={
        isMarks
          ? { plan, rows: pickedRows, papers, images, sizes, markerScale, blackInk, several: pickedRows.length > 1 }
          : null
      }
      document={
        isMarks ? null : { setup: view.setup, parts: documentParts(), maxWidth: document_ === 'table' ? 1000 : 720 }
      }
    />
  );
  const settingsPane = (
    <Stack gap="sm" p="md">
      {inShell ? (
        <>
          <PrinterPicker state={printers} />
          <Group gap="xs" wrap="nowrap">
            <Text size="sm" style={{ flex: 1 }}>
              Copies
            </Text>
            <ActionIcon
              variant="default"
              aria-label="Fewer copies"
              disabled={copies <= 1}
              onClick={() => choose({ copies: copies - 1 })}
            >
              <IconMinus size={14} />
            </ActionIcon>
            <NumberInput
              w={60}
              aria-label="Copies"
              min={1}
              max={99}
              value={copies}
              onChange={(v) => choose({ copies: Math.min(99, Math.max(1, Number(v) || 1)) })}
              hideControls
            />
            <ActionIcon
              variant="default"
              aria-label="More copies"
              disabled={copies >= 99}
              onClick={() => choose({ copies: copies + 1 })}
            >
              <IconPlus size={14} />
            </ActionIcon>
          </Group>
        </>
      ) : (
        <Text size="sm" c="dimmed">
          The printer and copies are chosen in the print dialog.
        </Text>
      )}
      {document_ === 'table' && view.forOptions.length > 0 && (
        <Stack gap={4}>
          <Text size="sm" fw={600}>
            Print for
          </Text>
          <SegmentedControl
            size="xs"
            value={choices.tableFor}
            onChange={(v) => choose({ tableFor: v as TableFor })}
            data={view.forOptions}
          />
        </Stack>
      )}
      {isMarks && (
        <MarksSettings
          markerScale={markerScale}
          onMarkerScale={(markerScale) => choose({ markerScale })}
          blackInk={blackInk}
          onBlackInk={(blackInk) => choose({ blackInk })}
          multiPage={view.multiPage}
          pageMode={choices.pageMode}
          onPageMode={(pageMode) => choose({ pageMode })}
          rangeText={choices.rangeText}
          onRangeText={(rangeText) => choose({ rangeText })}
          rangeInvalid={view.rangeInvalid}
          subset={choices.subset}
          onSubset={(subset) => choose({ subset })}
          reverse={choices.reverse}
          onReverse={(reverse) => choose({ reverse })}
          duplex={choices.duplex}
          onDuplex={(duplex) => choose({ duplex })}
          single={pickedRows.length === 1 ? view.counts[0]! : null}
          severalPupils={pickedRows.length > 1}
          duplexText={
            plan.fronts !== null
              ? manualDuplexText(plan.fronts, plan.sheets.length - plan.fronts, pickedRows.length)
              : null
          }
        />
      )}
      {isMarks && view.noPositions > 0 && (
        <Text size="xs" c="orange">
          {noPositionsWarning(view.noPositions, pickedRows.length)}
        </Text>
      )}
      {/* The main button has a row of its own: beside System and PDF the pane is too narrow for "Print fronts". */}
      <Stack gap="xs" mt="sm">
        {inShell && (
          <Group gap="xs" grow>
            <Tooltip label="Print with the system dialog">
              <Button
                variant="default"
                leftSection={<IconPrinter size={14} />}
                disabled={!canPress || sending}
                onClick={() => press('dialog')}
              >
                {' System'}
              </Button>
            </Tooltip>
            <Tooltip label="Save as a PDF">
              <Button
                variant="default"
                leftSection={<IconFileTypePdf size={14} />}
                disabled={!canPress || sending}
                onClick={() => press('pdf')}
              >
                {' PDF'}
              </Button>
            </Tooltip>
          </Group>
        )}
        <Button
          fullWidth
          leftSection={<IconPrinter size={16} />}
          disabled={!canPress || (inShell && !printers.chosen)}
          onClick={() => press('print')}
        >
          {plan.fronts !== null ? 'Print fronts' : 'Print'}
        </Button>
      </Stack>
      {panelJobs.queue && <PrintQueueSection queue={panelJobs.queue} />}
    </Stack>
  );

  return (
    <Modal
      opened
      onClose={() => !sending && onClose()}
      withCloseButton={false}
      fullScreen={compact}
      size={width}
      padding={0}
      closeOnEscape={!sending}
      closeOnClickOutside={false}
      aria-label={title}
      styles={{
        content: { height: compact ? '100%' : 'calc(100vh - 3rem)', display: 'flex', flexDirection: 'column' },
        body: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' },
      }}
    >
      <Group
        justify="space-between"
        px="md"
        py="xs"
        style={{ borderBottom: '1px solid var(--mantine-color-default-border)' }}
        wrap="nowrap"
      >
        <div style={{ minWidth: 0 }}>
          <Text fw={700} component="h2" m={0}>
            {title}
          </Text>
          <Text size="sm" c="dimmed" truncate>
            {subtitle}
          </Text>
        </div>
        <Group gap="sm" wrap="nowrap">
          {isMarks && (
            <Text size="sm" c="dimmed">
              {pagesOfAll(view.printedPages, view.allPages)}
            </Text>
          )}
          {compact && pickerShown && (
            <Button size="xs" variant="light" onClick={() => setChoosing(!choosing)}>
              {choosing ? 'Show the pages' : 'Choose and order'}
            </Button>
          )}
          <Tooltip label="Wait for the job to reach the printer" disabled={!sending}>
            <ActionIcon variant="subtle" aria-label="Close" disabled={sending} onClick={onClose}>
              <IconX size={18} />
            </ActionIcon>
          </Tooltip>
        </Group>
      </Group>
      {compact ? (
        <Stack gap={0} style={{ flex: 1, minHeight: 0 }}>
          <Box style={{ flex: 1, minHeight: 0, position: 'relative', overflow: 'auto' }}>
            {choosing && picker ? <Box p="md">{picker}</Box> : preview}
          </Box>
          <Box
            style={{ maxHeight: '55%', overflow: 'auto', borderTop: '1px solid var(--mantine-color-default-border)' }}
          >
            {settingsPane}
          </Box>
        </Stack>
      ) : (
        <div
          style={{
            flex: 1,
            minHeight: 0,
            display: 'grid',
            gridTemplateColumns: `${pickerShown ? 'clamp(250px, 15vw, 290px) ' : ''}1fr 340px`,
          }}
        >
          {pickerShown && (
            <Box
              p="md"
              style={{ minHeight: 0, overflow: 'auto', borderRight: '1px solid var(--mantine-color-default-border)' }}
            >
              {picker}
            </Box>
          )}
          <Box style={{ minHeight: 0, position: 'relative', background: 'var(--mantine-color-gray-1)' }}>{preview}</Box>
          <Box style={{ minHeight: 0, overflow: 'auto', borderLeft: '1px solid var(--mantine-color-default-border)' }}>
            {settingsPane}
          </Box>
        </div>
      )}
      <PrintRoot placed={panelJobs.placed} />
    </Modal>
  );
}
