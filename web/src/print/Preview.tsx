/** The print panel's preview: the marks sheets side by side with their captions, or the document's A4 pages. */
import { Box, Loader, Text } from '@mantine/core';
import { useElementSize } from '@mantine/hooks';
import type { ReactNode } from 'react';
import type { RosterRow } from '../domain/roster';
import { displayName } from './candidates';
import { type PageSetup, ScreenPage } from './documents';
import type { ImageSize } from './imageSizes';
import type { Sheet } from './pages';
import type { MarksSheetComponent, SheetPaper } from './sheets';
import classes from './print.module.css';

export interface PreviewProps {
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

export function Preview({ sheet: MarksSheet, empty, ready, marks, document }: PreviewProps) {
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
              {marks.plan.fronts !== null && i === marks.plan.fronts && (
                <div className={classes.divider}>Flip the stack, then the backs</div>
              )}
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
