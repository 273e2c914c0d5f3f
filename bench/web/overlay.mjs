// Marks overlay benchmark: opening a 10-page marked paper in the paper
// view's pages to the first page painted with its marks, against opening the
// same pages without the overlay, in headless Chromium. The page is bundled
// from bench/web/overlayPage.tsx with Vite's JS API.
//
// Usage: node bench/web/overlay.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildBenchPage, launchChromium, serveBundle } from './browser.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 15);

const outDir = mkdtempSync(join(tmpdir(), 'gw-bench-overlay-'));
let server;
let browser;
try {
  await buildBenchPage('./overlayPage.tsx', outDir);

  server = await serveBundle(
    outDir,
    '<!doctype html><title>overlay</title><link rel="stylesheet" href="/bench.css"><script type="module" src="/bench.js"></script>',
  );

  browser = await launchChromium();
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => 'OverlayBench' in globalThis);
  const result = await page.evaluate((runs) => globalThis.OverlayBench.run(runs), runs);
  console.log(`paper: ${result.pages} scanned A4 pages, 9 marked questions`);
  console.log(
    `first page painted with its marks: median ${result.marked.toFixed(1)} ms over ${runs} runs (baseline the same pages without the overlay ${result.plain.toFixed(1)} ms)`,
  );
  console.log(`ratio with marks/without: ${(result.marked / result.plain).toFixed(2)}`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
