// The page side of the PDF expansion benchmark, bundled by pdf.mjs: a
// 20-page scanned PDF written in the page, expanded by the client's
// expandPdf, against pdf.js rendering the same pages at the same scale.
import { getDocument } from 'pdfjs-dist';
import { makePdf } from '../../web/e2e/pdfFixture';
import { pdfRenderScale } from '../../web/src/capture/files';
import { expandPdf, pdfjsReader } from '../../web/src/capture/pdf';

const pageCount = 20;

/** A scan-like page picture: paper tone, writing-like strokes and sensor noise, as a JPEG. */
async function scannedPage(n: number) {
  const width = 1240;
  const height = 1754;
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#f4f1ea';
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#1d2330';
  ctx.font = '26px serif';
  for (let line = 0; line < 48; line++)
    ctx.fillText(`Page ${n}, answer ${line + 1}: the rate doubles every 10 °C up to its optimum.`, 90, 120 + line * 33);
  const noise = ctx.getImageData(0, 0, width, height);
  let seed = n;
  for (let i = 0; i < noise.data.length; i += 4) {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    const d = ((seed >> 16) % 7) - 3;
    noise.data[i]! += d;
    noise.data[i + 1]! += d;
    noise.data[i + 2]! += d;
  }
  ctx.putImageData(noise, 0, 0);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.85 });
  return { bytes: new Uint8Array(await blob.arrayBuffer()), width, height };
}

async function renderAlone(data: ArrayBuffer): Promise<number> {
  const t = performance.now();
  const document = await getDocument({ data, isEvalSupported: false }).promise;
  const canvas = window.document.createElement('canvas');
  for (let n = 1; n <= document.numPages; n++) {
    const page = await document.getPage(n);
    const viewport = page.getViewport({ scale: pdfRenderScale(page.getViewport({ scale: 1 }).width) });
    canvas.width = Math.round(viewport.width);
    canvas.height = Math.round(viewport.height);
    await page.render({ canvas, viewport }).promise;
    page.cleanup();
  }
  await document.destroy();
  return performance.now() - t;
}

const quiet = {
  progress() {},
  done() {},
  failed(message: string) {
    throw new Error(message);
  },
};

async function expandAll(bytes: Uint8Array): Promise<number> {
  const file = new File([bytes as Uint8Array<ArrayBuffer>], 'bench.pdf', { type: 'application/pdf' });
  const t = performance.now();
  const pages = await expandPdf(file, quiet, pdfjsReader);
  const ms = performance.now() - t;
  if (pages?.length !== pageCount) throw new Error('the PDF did not expand');
  return ms;
}

async function run(runs: number) {
  const pages = await Promise.all(Array.from({ length: pageCount }, (_, i) => scannedPage(i + 1)));
  const bytes = makePdf(pages.map((jpeg) => ({ jpeg })));
  const copy = () => bytes.slice().buffer;
  // Warm both paths (worker start-up, code loading) before timing.
  await expandAll(bytes);
  await renderAlone(copy());
  const expand: number[] = [];
  const render: number[] = [];
  for (let i = 0; i < runs; i++) {
    expand.push(await expandAll(bytes));
    render.push(await renderAlone(copy()));
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
  return {
    pages: pageCount,
    bytes: bytes.length,
    expand: median(expand) / pageCount,
    render: median(render) / pageCount,
  };
}

(globalThis as { PdfBench?: unknown }).PdfBench = { run };
