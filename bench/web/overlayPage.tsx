// The page side of the marks overlay benchmark, bundled by overlay.mjs:
// the paper view's pages opened for a 10-page marked paper, to the first
// page painted with its marks, against the same pages without the overlay.
import '@mantine/core/styles.css';
import { MantineProvider } from '@mantine/core';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { Submission } from '../../web/src/api/types';
import { meQuery, useSchoolStore } from '../../web/src/ops/schools';
import { PagesSide, type PageMarksSlotProps } from '../../web/src/marking/PagesSide';
import { PageMarks } from '../../web/src/review/PageMarks';

const pageCount = 10;
const labels = ['1a', '1b', '2', '3a', '3b', '3c', '4', '5a', '5b'];

/** A scan-like A4 page at 150 dpi: paper tone and lines of writing, as a JPEG. */
async function scannedPage(n: number): Promise<Blob> {
  const canvas = new OffscreenCanvas(1240, 1754);
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#f4f1ea';
  ctx.fillRect(0, 0, 1240, 1754);
  ctx.fillStyle = '#1d2330';
  ctx.font = '26px serif';
  for (let line = 0; line < 48; line++)
    ctx.fillText(`Page ${n}, answer ${line + 1}: the rate doubles every 10 °C up to its optimum.`, 90, 120 + line * 33);
  return canvas.convertToBlob({ type: 'image/jpeg', quality: 0.85 });
}

function paper(urls: string[]): Submission {
  return {
    id: 'sub_bench',
    assessmentId: 'asm_bench',
    status: 'graded',
    source: 'images',
    updatedAt: '2026-01-01T00:00:00Z',
    images: urls.map((url, i) => ({ id: `img_${i}`, url, order: i })),
    questions: labels.map((label, i) => ({
      label,
      section: i < 4 ? 'Section A' : 'Section B',
      pointsEarned: i % 3 === 2 ? 0 : 3,
      pointsPossible: 5,
      marker: { page: 1 + Math.floor((i * pageCount) / labels.length), x: 0.84, y: 0.2 + 0.26 * (i % 3) },
      ...(label.endsWith('a')
        ? { groupMarker: { page: 1 + Math.floor((i * pageCount) / labels.length), x: 0.93, y: 0.2 } }
        : {}),
    })),
    totalEarned: 18,
    totalPossible: 45,
    layout: { total: null, totalSpot: { page: 1, x: 0.86, y: 0.09 }, groups: {} },
  };
}

function Marks(props: PageMarksSlotProps) {
  return (
    <PageMarks
      {...props}
      totalStyle={{ look: 'box', shows: 'both', color: 'result', size: 'medium', at: null }}
      onTotalStyle={async () => true}
    />
  );
}

const frame = () => new Promise((r) => requestAnimationFrame(r));

async function until(ready: () => boolean) {
  while (!ready()) await frame();
}

async function open(blobs: Blob[], withMarks: boolean, client: QueryClient): Promise<number> {
  // Fresh URLs each time, so that every opening decodes its page as a new paper would.
  const urls = blobs.map((b) => URL.createObjectURL(b));
  const host = document.createElement('div');
  host.style.width = '700px';
  document.body.append(host);
  const root = createRoot(host);
  const t = performance.now();
  flushSync(() =>
    root.render(
      <MantineProvider>
        <QueryClientProvider client={client}>
          <PagesSide
            name="Bench"
            paperKey="bench"
            images={paper(urls).images!}
            pending={[]}
            onAdd={null}
            accept=""
            addDisabled={false}
            marks={{ paper: withMarks ? paper(urls) : null, maxScore: null, PageMarks: Marks }}
          />
        </QueryClientProvider>
      </MantineProvider>,
    ),
  );
  await until(() => {
    const img = host.querySelector<HTMLImageElement>('img[alt="Bench — page 1"]');
    if (!img?.complete || img.naturalWidth === 0) return false;
    return !withMarks || host.querySelector('[data-testid="marks-layer"] [data-item="stamp"]') !== null;
  });
  await frame();
  await frame();
  const ms = performance.now() - t;
  root.unmount();
  host.remove();
  for (const u of urls) URL.revokeObjectURL(u);
  return ms;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

async function run(runs: number) {
  useSchoolStore.setState({ schoolId: 'sch_bench' });
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(meQuery('sch_bench').queryKey, {
    schools: [{ id: 'sch_bench', name: 'Bench', role: 'teacher' }],
  });
  const blobs = await Promise.all(Array.from({ length: pageCount }, (_, i) => scannedPage(i + 1)));
  await open(blobs, true, client);
  await open(blobs, false, client);
  const marked: number[] = [];
  const plain: number[] = [];
  // Turn about which goes first, so that neither always follows the other's leftovers.
  for (let i = 0; i < runs; i++) {
    if (i % 2 === 0) {
      plain.push(await open(blobs, false, client));
      marked.push(await open(blobs, true, client));
    } else {
      marked.push(await open(blobs, true, client));
      plain.push(await open(blobs, false, client));
    }
  }
  return { pages: pageCount, marked: median(marked), plain: median(plain) };
}

(globalThis as unknown as { OverlayBench: { run: typeof run } }).OverlayBench = { run };
