/**
 * The print panel: pupils and their tray order at the left, the preview in
 * the middle, the settings at the right. It lays every document out on A4,
 * hands each job to the printer (or the print dialog, or a PDF file) one at a
 * time, and lists the jobs in the shared print-job store, which the print
 * queue shown in its settings pane follows.
 */
import { ActionIcon, Box, Button, Checkbox, Group, Loader, Modal, NumberInput, SegmentedControl, Slider, Stack, Text, TextInput, Tooltip } from '@mantine/core';
import { useElementSize } from '@mantine/hooks';
import { IconFileTypePdf, IconMinus, IconPlus, IconPrinter, IconX } from '@tabler/icons-react';
import { type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { type PrintSide, type SentPrintJob, usePrintJobs } from '../domain/printJobs';
import { type RosterRow, rowKey } from '../domain/roster';
import { safeStorage } from '../lib/storage';
import { platform, printCommands } from '../native';
import { useCompact } from '../ui/layout';
import { byClassAndName, displayName, pupilId, parseTrayOrder, refilledOrder, someClassComplete, trayOrderKey, inStoredOrder } from './candidates';
import { type PageSetup, ResultReport, ScreenPage, pageSetups, resultsTableParts } from './documents';
import type { MarksSheetComponent, SheetPaper } from './sheets';
import { type Duplex, type Sheet, type Subset, parsePageRange, printPlan, rangeInput } from './pages';
import { PrinterPicker, usePrinters } from './PrinterPicker';
import { type Placed, PrintRoot, pagesReady } from './printRoot';
import { PupilPicker } from './PupilPicker';
import { sendInTurn } from './sender';
import { type PrintRequest, initialPicks, lacksPositions, pageImages, requestCandidates, requestDocument, requestRoster, sheetPaper } from './request';
import { type TableFor, tableForOptions, tableRows } from './resultsTable';
import { documentSubtitle, documentTitle, jobDocument, jobLabel, jobTitle, manualDuplexText, noPositionsWarning, pagesOfAll, pdfFileName } from './texts';
import classes from './print.module.css';

export interface PrintPanelProps {
  request: PrintRequest;
  /** Draws one sheet of marks. */
  sheet: MarksSheetComponent;
  /** The print queue of the panel's jobs, shown under the print buttons. */
  queue?: ReactNode;
  onClose: () => void;
}

type ImageSize = { width: number; height: number } | null;

/** Loads each page image once, only to learn its size; one that fails counts as A4. */
function useImageSizes(urls: readonly string[]): Map<string, ImageSize> {
  const [sizes, setSizes] = useState(() => new Map<string, ImageSize>());
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const url of urls) {
      if (asked.current.has(url)) continue;
      asked.current.add(url);
      const img = new Image();
      const done = (size: ImageSize) => setSizes((m) => new Map(m).set(url, size));
      img.onload = () => done(img.naturalWidth > 0 ? { width: img.naturalWidth, height: img.naturalHeight } : null);
      img.onerror = () => done(null);
      img.src = url;
    }
  }, [urls]);
  return sizes;
}

const setupOf = (document: ReturnType<typeof requestDocument>): PageSetup =>
  document === 'marks' ? pageSetups.sheet : document === 'table' ? pageSetups.landscape : pageSetups.document;

export function PrintPanel({ request, sheet: MarksSheet, queue, onClose }: PrintPanelProps) {
  const compact = useCompact();
  const inShell = platform.inShell && platform.windows;
  const document_ = requestDocument(request);
  const roster = requestRoster(request);
  const cands = useMemo(() => requestCandidates(request), [request]);
  const orderKey = trayOrderKey(roster);
  const storedOrder = () => (orderKey ? parseTrayOrder(safeStorage.get(orderKey)) : []);
  const [picked, setPicked] = useState<string[]>(() => initialPicks(request, cands, storedOrder(), rowKey));
  const byId = useMemo(() => new Map(cands.map((c) => [pupilId(c), c] as const)), [cands]);
  const pickedRows = picked.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  const several = cands.length > 1;

  const [markerScale, setMarkerScale] = useState(1);
  const [blackInk, setBlackInk] = useState(false);
  const [pageMode, setPageMode] = useState<'all' | 'range'>(request.kind === 'paper' && request.page ? 'range' : 'all');
  const [rangeText, setRangeText] = useState(request.kind === 'paper' && request.page ? String(request.page) : '');
  const [subset, setSubset] = useState<Subset>('all');
  const [reverse, setReverse] = useState(false);
  const [duplex, setDuplex] = useState<Duplex>('none');
  const [copies, setCopies] = useState(1);
  const [choosing, setChoosing] = useState(false);
  const selected = request.kind === 'class' ? (request.selected ?? null) : null;
  const forOptions = request.kind === 'class' ? tableForOptions(request.rows, selected, rowKey) : [];
  const [tableFor, setTableFor] = useState<TableFor>(forOptions[0]?.value ?? 'all');
  const printers = usePrinters(inShell);
  const today = useMemo(() => new Date(), []);

  // The marks: every picked paper's pages, with the sizes of their images.
  const isMarks = document_ === 'marks';
  const papers = useMemo(
    () => pickedRows.map((r) => sheetPaper(r, request.kind === 'insights' ? null : request.maxScore, request.kind === 'insights' ? null : request.totalStyle)),
    [picked.join('\n'), request],
  );
  const images = useMemo(() => (isMarks ? pickedRows.map(pageImages) : []), [isMarks, papers]);
  const allUrls = useMemo(() => images.flat(), [images]);
  const sizes = useImageSizes(allUrls);
  const sizesKnown = allUrls.every((u) => sizes.has(u));
  const counts = images.map((list) => list.length);
  const allPages = counts.reduce((a, b) => a + b, 0);
  const multiPage = counts.some((n) => n > 1);
  const choice = { range: pageMode === 'range' && multiPage ? rangeText : null, subset: multiPage ? subset : 'all', reverse: multiPage && reverse } as const;
  const plan = isMarks ? printPlan(counts, choice, multiPage ? duplex : 'none') : { sheets: [], fronts: null };
  const printedPages = plan.sheets.filter((s) => s.page !== null).length;
  const rangeInvalid = isMarks && choice.range !== null && parsePageRange(choice.range, Math.max(0, ...counts)).length === 0;
  const noPositions = papers.filter(lacksPositions).length;

  // Titles.
  const pupilNames = pickedRows.map(displayName);
  const tableRowsShown = request.kind === 'class' ? tableRows(request.rows, tableFor, selected, rowKey) : [];
  const title = documentTitle(document_, pickedRows.length);
  const subtitle = documentSubtitle({
    document: document_,
    assessmentName: request.assessmentName,
    label: request.kind === 'insights' ? request.classLabel : forOptions.find((o) => o.value === tableFor)?.label,
    pupilNames,
  });

  // What the preview shows instead of pages.
  const empty: string | null =
    document_ === 'insights'
      ? null
      : document_ === 'table'
        ? tableRowsShown.length === 0
          ? 'Nothing to print.'
          : null
        : cands.length === 0 && request.kind === 'class' && isMarks
          ? 'No student here has a marked paper yet.'
          : several && picked.length === 0
            ? 'Tick the students to print.'
            : isMarks && printedPages === 0 && choice.range !== null
              ? `No pages match “${choice.range.trim() || '…'}”.`
              : (isMarks && printedPages === 0) || pickedRows.length === 0
                ? 'Nothing to print.'
                : null;
  const ready = !isMarks || sizesKnown;

  // The jobs and the one being handed over.
  const sending = usePrintJobs((s) => s.jobs.some((j) => j.status === 'printing'));
  const pagesOfJob = useRef(new Map<number, { setup: PageSetup; pages: ReactNode }>());
  const nextId = useRef(1);
  const [placed, setPlaced] = useState<Placed | null>(null);
  useEffect(() => {
    usePrintJobs.getState().clear();
    const stop = sendInTurn({
      inShell,
      watchesQueues: inShell,
      commands: printCommands(),
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      now: () => performance.now(),
      openDialog: () => window.print(),
      place: async (j) => {
        const pages = pagesOfJob.current.get(j.id);
        if (pages) flushSync(() => setPlaced(pages));
        await pagesReady();
      },
      unplace: () => setPlaced(null),
    });
    return () => {
      stop();
      usePrintJobs.getState().clear();
    };
  }, [inShell]);
  const chosenPrinter = printers.chosen?.name ?? null;
  useEffect(() => usePrintJobs.getState().setPrinters(chosenPrinter, printers.printers), [chosenPrinter, printers.printers]);

  const saveOrder = (order: string[]) => {
    if (!orderKey || !someClassComplete(cands, order)) return;
    const all = refilledOrder(cands.map(pupilId), storedOrder(), order);
    if (all.length === 0) safeStorage.remove(orderKey);
    else safeStorage.set(orderKey, JSON.stringify(all));
  };
  const onPicked = (next: string[], moved: boolean) => {
    setPicked(next);
    if (moved) saveOrder(next);
  };
  const onAddMany = (ids: string[]) => setPicked([...picked, ...inStoredOrder(ids, storedOrder())]);
  const onByName = () => {
    setPicked([...pickedRows].sort(byClassAndName).map(pupilId));
    if (orderKey) safeStorage.remove(orderKey);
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
    if (document_ === 'table') return resultsTableParts({ rows: tableRowsShown, assessmentName: request.assessmentName, maxScore: request.maxScore, today });
    return pickedRows.map((r) => <ResultReport row={r} assessmentName={request.assessmentName} maxScore={request.maxScore} today={today} />);
  };
  const documentNodes = () =>
    documentParts().map((part, i) => (
      <div key={i} className={classes.reportBreak}>
        {part}
      </div>
    ));

  const canPress = ready && empty === null && !rangeInvalid;
  const press = (target: SentPrintJob['target']) => {
    if (picked.length > 1) saveOrder(picked);
    const setup = setupOf(document_);
    const settings = {
      printer: inShell && target === 'print' ? (printers.chosen?.name ?? null) : null,
      copies,
      landscape: setup.landscape,
      margins: setup.margins,
      grayscale: isMarks && blackInk,
      title: jobTitle(title, subtitle),
    };
    const parts: { side: PrintSide; sheets: Sheet[] }[] =
      isMarks && plan.fronts !== null
        ? [
            { side: 'fronts', sheets: plan.sheets.slice(0, plan.fronts) },
            { side: 'backs', sheets: plan.sheets.slice(plan.fronts) },
          ].filter((p) => p.sheets.length > 0) as { side: PrintSide; sheets: Sheet[] }[]
        : [{ side: 'all', sheets: plan.sheets }];
    const store = usePrintJobs.getState();
    for (const part of parts) {
      const id = nextId.current++;
      const pages = isMarks ? part.sheets.length : 0;
      pagesOfJob.current.set(id, { setup, pages: isMarks ? sheetNodes(part.sheets) : documentNodes() });
      store.put({
        id,
        target,
        label: jobLabel({ document: document_, target, side: part.side, pages, pupilNames, severalCandidates: several, copies, blackInk }),
        document: jobDocument(title, request.assessmentName),
        settings,
        pages,
        side: part.side,
        fileName: pdfFileName(title, subtitle, part.side),
        status: part.side === 'backs' && target !== 'pdf' ? 'flip' : 'queued',
        note: settings.printer ?? '',
        printer: settings.printer,
        spoolId: null,
        spooledAt: null,
        seen: null,
        cancelled: false,
      });
    }
  };

  const pickerShown = several && document_ !== 'table' && document_ !== 'insights';
  const width = compact ? '100%' : `min(calc(100vw - 3rem), ${pickerShown ? 1760 : 1500}px)`;
  const picker = pickerShown && (
    <PupilPicker
      candidates={cands}
      picked={picked}
      onPicked={onPicked}
      onAddMany={onAddMany}
      onByName={onByName}
      withoutPaper={roster.filter((r) => !cands.some((c) => pupilId(c) === pupilId(r))).length}
    />
  );
  const preview = (
    <Preview
      sheet={MarksSheet}
      empty={empty}
      ready={ready}
      marks={isMarks ? { plan, rows: pickedRows, papers, images, sizes, markerScale, blackInk, several: pickedRows.length > 1 } : null}
      document={isMarks ? null : { setup: setupOf(document_), parts: documentParts(), maxWidth: document_ === 'table' ? 1000 : 720 }}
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
            <ActionIcon variant="default" aria-label="Fewer copies" disabled={copies <= 1} onClick={() => setCopies(copies - 1)}>
              <IconMinus size={14} />
            </ActionIcon>
            <NumberInput w={60} aria-label="Copies" min={1} max={99} value={copies} onChange={(v) => setCopies(Math.min(99, Math.max(1, Number(v) || 1)))} hideControls />
            <ActionIcon variant="default" aria-label="More copies" disabled={copies >= 99} onClick={() => setCopies(copies + 1)}>
              <IconPlus size={14} />
            </ActionIcon>
          </Group>
        </>
      ) : (
        <Text size="sm" c="dimmed">
          The printer and copies are chosen in the print dialog.
        </Text>
      )}
      {document_ === 'table' && forOptions.length > 0 && (
        <Stack gap={4}>
          <Text size="sm" fw={600}>
            Print for
          </Text>
          <SegmentedControl size="xs" value={tableFor} onChange={(v) => setTableFor(v as TableFor)} data={forOptions} />
        </Stack>
      )}
      {isMarks && (
        <MarksSettings
          markerScale={markerScale}
          onMarkerScale={setMarkerScale}
          blackInk={blackInk}
          onBlackInk={setBlackInk}
          multiPage={multiPage}
          pageMode={pageMode}
          onPageMode={setPageMode}
          rangeText={rangeText}
          onRangeText={setRangeText}
          rangeInvalid={rangeInvalid}
          subset={subset}
          onSubset={setSubset}
          reverse={reverse}
          onReverse={setReverse}
          duplex={duplex}
          onDuplex={setDuplex}
          single={pickedRows.length === 1 ? counts[0]! : null}
          severalPupils={pickedRows.length > 1}
          duplexText={plan.fronts !== null ? manualDuplexText(plan.fronts, plan.sheets.length - plan.fronts, pickedRows.length) : null}
        />
      )}
      {isMarks && noPositions > 0 && (
        <Text size="xs" c="orange">
          {noPositionsWarning(noPositions, pickedRows.length)}
        </Text>
      )}
      {/* The main button has a row of its own: beside System and PDF the pane is too narrow for "Print fronts". */}
      <Stack gap="xs" mt="sm">
        {inShell && (
          <Group gap="xs" grow>
            <Tooltip label="Print with the system dialog">
              <Button variant="default" leftSection={<IconPrinter size={14} />} disabled={!canPress || sending} onClick={() => press('dialog')}>
                {' System'}
              </Button>
            </Tooltip>
            <Tooltip label="Save as a PDF">
              <Button variant="default" leftSection={<IconFileTypePdf size={14} />} disabled={!canPress || sending} onClick={() => press('pdf')}>
                {' PDF'}
              </Button>
            </Tooltip>
          </Group>
        )}
        <Button fullWidth leftSection={<IconPrinter size={16} />} disabled={!canPress || (inShell && !printers.chosen)} onClick={() => press('print')}>
          {plan.fronts !== null ? 'Print fronts' : 'Print'}
        </Button>
      </Stack>
      {queue}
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
      styles={{ content: { height: compact ? '100%' : 'calc(100vh - 3rem)', display: 'flex', flexDirection: 'column' }, body: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' } }}
    >
      <Group justify="space-between" px="md" py="xs" style={{ borderBottom: '1px solid var(--mantine-color-default-border)' }} wrap="nowrap">
        <div style={{ minWidth: 0 }}>
          <Text fw={700} component="h2" m={0}>
            {title}
          </Text>
          <Text size="sm" c="dimmed" truncate>
            {subtitle}
          </Text>
        </div>
        <Group gap="sm" wrap="nowrap">
          {isMarks && <Text size="sm" c="dimmed">{pagesOfAll(printedPages, allPages)}</Text>}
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
            {choosing && picker ? (
              <Box p="md">{picker}</Box>
            ) : (
              preview
            )}
          </Box>
          <Box style={{ maxHeight: '55%', overflow: 'auto', borderTop: '1px solid var(--mantine-color-default-border)' }}>{settingsPane}</Box>
        </Stack>
      ) : (
        <div style={{ flex: 1, minHeight: 0, display: 'grid', gridTemplateColumns: `${pickerShown ? 'clamp(250px, 15vw, 290px) ' : ''}1fr 340px` }}>
          {pickerShown && <Box p="md" style={{ minHeight: 0, overflow: 'auto', borderRight: '1px solid var(--mantine-color-default-border)' }}>{picker}</Box>}
          <Box style={{ minHeight: 0, position: 'relative', background: 'var(--mantine-color-gray-1)' }}>{preview}</Box>
          <Box style={{ minHeight: 0, overflow: 'auto', borderLeft: '1px solid var(--mantine-color-default-border)' }}>{settingsPane}</Box>
        </div>
      )}
      <PrintRoot placed={placed} />
    </Modal>
  );
}

interface MarksSettingsProps {
  markerScale: number;
  onMarkerScale: (n: number) => void;
  blackInk: boolean;
  onBlackInk: (on: boolean) => void;
  multiPage: boolean;
  pageMode: 'all' | 'range';
  onPageMode: (m: 'all' | 'range') => void;
  rangeText: string;
  onRangeText: (t: string) => void;
  rangeInvalid: boolean;
  subset: Subset;
  onSubset: (s: Subset) => void;
  reverse: boolean;
  onReverse: (on: boolean) => void;
  duplex: Duplex;
  onDuplex: (d: Duplex) => void;
  /** The one picked paper's page count. */
  single: number | null;
  severalPupils: boolean;
  duplexText: string | null;
}

function MarksSettings(p: MarksSettingsProps) {
  const manual = p.duplex === 'manual';
  return (
    <Stack gap="sm">
      <Stack gap={4}>
        <Group justify="space-between">
          <Text size="sm" fw={600}>
            Marker size
          </Text>
          <Text size="sm">{Math.round(p.markerScale * 100)}%</Text>
        </Group>
        <Slider aria-label="Marker size" min={0.5} max={1.5} step={0.05} value={p.markerScale} onChange={p.onMarkerScale} label={(v) => `${Math.round(v * 100)}%`} />
        {p.markerScale !== 1 && (
          <Button size="compact-xs" variant="subtle" onClick={() => p.onMarkerScale(1)} style={{ alignSelf: 'flex-start' }}>
            Reset to 100%
          </Button>
        )}
      </Stack>
      <Checkbox
        label="Print in black ink"
        description="For black-and-white printers, which print coloured marks faint."
        checked={p.blackInk}
        onChange={(e) => p.onBlackInk(e.currentTarget.checked)}
      />
      {p.multiPage && (
        <Stack gap={6} role="group" aria-label="Pages" style={{ opacity: manual ? 0.6 : 1 }}>
          <SegmentedControl
            size="xs"
            disabled={manual}
            value={p.pageMode}
            onChange={(v) => p.onPageMode(v as 'all' | 'range')}
            data={[
              { value: 'all', label: p.single !== null ? `All pages (1-${p.single})` : 'All pages' },
              { value: 'range', label: 'Pages' },
            ]}
          />
          {p.pageMode === 'range' && (
            <TextInput
              size="xs"
              aria-label="Pages to print"
              placeholder="1-3, 5"
              disabled={manual}
              value={p.rangeText}
              error={p.rangeInvalid}
              onChange={(e) => p.onRangeText(rangeInput(e.currentTarget.value))}
            />
          )}
          {p.severalPupils && (
            <Text size="xs" c="dimmed">
              Page numbers count within each student's paper.
            </Text>
          )}
          <Group gap="xs" align="center">
            <Text size="xs">Subset</Text>
            <SegmentedControl
              size="xs"
              disabled={manual}
              value={p.subset}
              onChange={(v) => p.onSubset(v as Subset)}
              data={[
                { value: 'all', label: 'All' },
                { value: 'odd', label: 'Odd' },
                { value: 'even', label: 'Even' },
              ]}
            />
          </Group>
          <Checkbox size="xs" label="Reverse order" disabled={manual} checked={p.reverse} onChange={(e) => p.onReverse(e.currentTarget.checked)} />
        </Stack>
      )}
      {p.multiPage && (
        <Stack gap={6}>
          <Checkbox
            size="xs"
            label="One-sided printer (manual duplex)"
            checked={manual}
            onChange={(e) => p.onDuplex(e.currentTarget.checked ? 'manual' : 'none')}
          />
          {p.duplexText && (
            <Text size="xs" c="dimmed">
              {p.duplexText}
            </Text>
          )}
          <Checkbox
            size="xs"
            label="Duplex printer swaps page pairs"
            description="Sends each sheet's sides swapped (2,1, 4,3…) so a printer that prints the back first comes out in order. Each paper starts on its own sheet."
            checked={p.duplex === 'swapped'}
            onChange={(e) => p.onDuplex(e.currentTarget.checked ? 'swapped' : 'none')}
          />
        </Stack>
      )}
    </Stack>
  );
}

interface PreviewProps {
  sheet: MarksSheetComponent;
  empty: string | null;
  ready: boolean;
  marks: {
    plan: { sheets: Sheet[]; fronts: number | null };
    rows: RosterRow[];
    papers: SheetPaper[];
    images: string[][];
    sizes: Map<string, ImageSize>;
    markerScale: number;
    blackInk: boolean;
    several: boolean;
  } | null;
  document: { setup: PageSetup; parts: ReactNode[]; maxWidth: number } | null;
}

function Preview({ sheet: MarksSheet, empty, ready, marks, document }: PreviewProps) {
  const { ref, height, width } = useElementSize();
  let body: ReactNode;
  if (!ready) body = <Loader m="xl" aria-label="Measuring the pages" />;
  else if (empty !== null)
    body = (
      <Text c="dimmed" ta="center" p="xl">
        {empty}
      </Text>
    );
  else if (marks) {
    const sheetHeight = Math.max(120, height - 72);
    body = (
      <div className={classes.sheetRow}>
        {marks.plan.sheets.map((s, i) => {
          const row = marks.rows[s.paper]!;
          const pages = marks.images[s.paper]!.length;
          const side = marks.plan.fronts === null ? '' : i < marks.plan.fronts ? 'Front · ' : 'Back · ';
          const caption =
            s.page === null
              ? 'Blank'
              : `${side}${marks.several ? `${s.paper + 1}. ${displayName(row)} · ${s.page}/${pages}` : `Page ${s.page} of ${pages}`}`;
          return (
            <div key={i} style={{ display: 'contents' }}>
              {marks.plan.fronts !== null && i === marks.plan.fronts && <div className={classes.divider}>Flip the stack, then the backs</div>}
              <figure className={classes.sheetCard} style={{ margin: 0 }}>
                <MarksSheet
                  paper={s.page === null ? null : marks.papers[s.paper]!}
                  page={s.page}
                  image={s.page === null ? null : (marks.sizes.get(marks.images[s.paper]![s.page - 1]!) ?? null)}
                  markerScale={marks.markerScale}
                  blackInk={marks.blackInk}
                  forPrint={false}
                  height={sheetHeight}
                />
                <figcaption>
                  <Text size="xs">{caption}</Text>
                </figcaption>
              </figure>
            </div>
          );
        })}
      </div>
    );
  } else if (document) {
    body = (
      <Box p="md">
        {document.parts.map((part, i) => (
          <ScreenPage key={i} setup={document.setup} width={Math.min(document.maxWidth, Math.max(200, width - 32))}>
            {part}
          </ScreenPage>
        ))}
      </Box>
    );
  }
  // Measured apart from its content, so the sheets' height can follow the pane without feeding back into it.
  return (
    <div ref={ref} style={{ position: 'absolute', inset: 0, overflow: 'auto' }} aria-label="Preview" role="region">
      {body}
    </div>
  );
}
