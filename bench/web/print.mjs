// Print benchmark: laying out and printing the marks of 30 pupils' 4-page
// papers (120 A4 sheets, one job), against printing 120 blank A4 sheets the
// same way: the sheets are placed in the print panel's print root and waited
// for as a job waits, then printed to PDF. The page is bundled from
// bench/web/printPage.tsx and printed first by headless Chromium, then, given
// the gradewise-bench-print program, by WebKitGTK through the host's own
// print sequence (under a private virtual display when none is set), whose
// ratio is the one printed last.
//
// Usage: node bench/web/print.mjs [<gradewise-bench-print>]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildBenchPage, launchChromium, serveBundle } from './browser.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 7);

const outDir = mkdtempSync(join(tmpdir(), 'gw-bench-print-'));
let server;
let browser;
try {
  await buildBenchPage('./printPage.tsx', outDir);

  server = await serveBundle(
    outDir,
    '<!doctype html><title>print</title><link rel="stylesheet" href="/bench.css"><script type="module" src="/bench.js"></script>',
  );
  browser = await launchChromium();
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => 'PrintBench' in globalThis);

  /** One job: place the sheets, wait for them, print them; answers the time and the PDF's size. */
  const job = async (marks) => {
    const t = performance.now();
    const sheets = await page.evaluate((m) => globalThis.PrintBench.place(m), marks);
    (marks ? placingMarks : placingBlank).push(performance.now() - t);
    const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    const ms = performance.now() - t;
    await page.evaluate(() => globalThis.PrintBench.clear());
    const file = join(outDir, 'job.pdf');
    writeFileSync(file, pdf);
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))?.[1]);
    if (sheets !== 120 || pages !== 120) throw new Error(`a job printed ${pages} pages from ${sheets} sheets, not 120`);
    return ms;
  };
  const placingMarks = [];
  const placingBlank = [];
  await job(true);
  await job(false);
  const marked = [];
  const blank = [];
  // Turn about which goes first, so that neither always follows the other's leftovers.
  for (let i = 0; i < runs; i++) {
    if (i % 2 === 0) {
      blank.push(await job(false));
      marked.push(await job(true));
    } else {
      marked.push(await job(true));
      blank.push(await job(false));
    }
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log('job: 30 pupils × 4 pages of marks, 120 A4 sheets, printed to PDF; headless Chromium:');
  console.log(
    `laid out and printed: median ${median(marked).toFixed(0)} ms over ${runs} runs (baseline 120 blank A4 sheets ${median(blank).toFixed(0)} ms)`,
  );
  console.log(
    `of which laying out until ready: ${median(placingMarks).toFixed(0)} ms (blank ${median(placingBlank).toFixed(0)} ms)`,
  );
  console.log(`ratio marks/blank in Chromium: ${(median(marked) / median(blank)).toFixed(2)}`);

  const webkitBench = process.argv[2];
  if (webkitBench) {
    await browser.close();
    browser = null;
    // The page is served from this process, so the program runs beside it rather than blocking it.
    const env = {
      ...process.env,
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      LIBGL_ALWAYS_SOFTWARE: '1',
      NO_AT_BRIDGE: '1',
    };
    const argv = [webkitBench, `http://127.0.0.1:${server.address().port}/`, String(runs), outDir];
    const [command, ...args] = process.env.DISPLAY ? argv : ['xvfb-run', '-a', ...argv];
    const code = await new Promise((resolve) => spawn(command, args, { env, stdio: 'inherit' }).on('exit', resolve));
    if (code !== 0) throw new Error(`${webkitBench} ended with ${code}`);
  }
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
