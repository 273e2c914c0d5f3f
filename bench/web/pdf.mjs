// PDF expansion benchmark: turning a 20-page scanned PDF into page JPEGs
// (expandPdf: pdf.js rendering 1650 px wide, then JPEG encoding) per page,
// against pdf.js rendering the same pages at the same scale alone, in
// headless Chromium. The page is bundled from bench/web/pdfPage.ts with
// Vite's JS API and served from a loopback server, so that pdf.js loads its
// worker from the page's own origin as it does in the client.
//
// Usage: node bench/web/pdf.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, serveBundle, viteBuild, webDir } from './browser.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 5);

const outDir = mkdtempSync(join(tmpdir(), 'gw-bench-pdf-'));
let server;
let browser;
try {
  await viteBuild({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    // The entry lives outside web/, so bare imports are pointed at web/'s packages.
    resolve: { alias: [{ find: /^pdfjs-dist(.*)$/, replacement: `${join(webDir, 'node_modules/pdfjs-dist')}$1` }] },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      rollupOptions: {
        input: fileURLToPath(new URL('./pdfPage.ts', import.meta.url)),
        output: { entryFileNames: 'bench.js', format: 'es' },
      },
    },
  });

  server = await serveBundle(
    outDir,
    '<!doctype html><title>pdf</title><script type="module" src="/bench.js"></script>',
  );

  browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => 'PdfBench' in globalThis);
  const result = await page.evaluate((runs) => globalThis.PdfBench.run(runs), runs);
  console.log(`PDF: ${result.pages} scanned A4 pages, ${(result.bytes / 1024).toFixed(0)} KiB`);
  console.log(
    `expansion to 1650 px JPEGs: median ${result.expand.toFixed(1)} ms per page over ${runs} runs (baseline pdf.js rendering alone ${result.render.toFixed(1)} ms per page)`,
  );
  console.log(`ratio expansion/rendering: ${(result.expand / result.render).toFixed(2)}`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
