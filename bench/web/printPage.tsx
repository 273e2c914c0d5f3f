// The page side of the print benchmark, bundled by print.mjs: a class's
// marks laid out in the print panel's print root (30 pupils' 4-page papers,
// 120 sheets drawn by the review's print sheet), against 120 blank A4 sheets
// placed the same way. print.mjs prints whichever is placed.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { pageSetups } from '../../web/src/print/documents';
import classes from '../../web/src/print/print.module.css';
import { PrintRoot, pagesReady } from '../../web/src/print/printRoot';
import type { SheetPaper } from '../../web/src/review/overlay/PrintSheet';
import { PrintSheet } from '../../web/src/review/overlay/PrintSheet';

const pupils = 30;
const pageCount = 4;
const labels = ['1a', '1b', '2', '3a', '3b', '3c', '4', '5a', '5b'];

/** One pupil's paper: nine questions spread over four pages, numbered groups, the total stamp on page 1. */
function paper(pupil: number): SheetPaper {
  return {
    questions: labels.map((label, i) => ({
      label,
      section: i < 4 ? 'Section A' : 'Section B',
      pointsEarned: (i + pupil) % 3 === 2 ? 0 : (i + pupil) % 3 === 1 ? 2.5 : 5,
      pointsPossible: 5,
      marker: { page: 1 + Math.floor((i * pageCount) / labels.length), x: 0.84, y: 0.2 + 0.26 * (i % 3) },
      ...(label.endsWith('a')
        ? { groupMarker: { page: 1 + Math.floor((i * pageCount) / labels.length), x: 0.93, y: 0.2 + 0.26 * (i % 3) } }
        : {}),
    })),
    layout: { total: null, totalSpot: { page: 1, x: 0.86, y: 0.09 }, groups: {} },
    pageCount,
    maxScore: 45,
    totalStyle: null,
  };
}

// A scan of 150 dpi A4 that the panel measured.
const scan = { width: 1240, height: 1754 };
const papers = Array.from({ length: pupils }, (_, i) => paper(i));

function Sheets({ marks }: { marks: boolean }) {
  return (
    <PrintRoot
      placed={{
        setup: pageSetups.sheet,
        pages: papers.flatMap((p, n) =>
          Array.from({ length: pageCount }, (_, i) => (
            <div key={`${n}-${i}`} className={classes.printSheet}>
              <PrintSheet
                paper={marks ? p : null}
                page={marks ? i + 1 : null}
                image={scan}
                markerScale={1}
                blackInk={false}
                forPrint
              />
            </div>
          )),
        ),
      }}
    />
  );
}

const host = document.createElement('div');
document.body.append(host);
const root = createRoot(host);

/** Places the sheets as a print job places them and waits until they are ready to print. */
async function place(marks: boolean): Promise<number> {
  flushSync(() => root.render(<Sheets key={String(marks) + Math.random()} marks={marks} />));
  await pagesReady();
  return document.querySelectorAll('#print-root svg').length;
}

function clear() {
  flushSync(() => root.render(null));
}

(globalThis as unknown as { PrintBench: unknown }).PrintBench = { place, clear };
