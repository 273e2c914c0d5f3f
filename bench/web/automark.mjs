// Auto-mark benchmark.
//
// 1. Segmentation (in node): cutting a 1,000-page stack with a 4-page template,
//    against computing its similarity table alone (the part no model can skip).
// 2. Fingerprint (in headless Chromium): one fingerprint of a 2480 x 3508 JPEG
//    scan through the module worker, against decoding the same file alone.
//
// The client's TypeScript is built with Vite into a temporary directory first.
// Usage: node bench/web/automark.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium, serveBundle, viteBuild, webDir } from './browser.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function buildClient(outDir) {
  await viteBuild({
    configFile: false,
    root: webDir,
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      lib: {
        entry: {
          segmentation: join(webDir, 'src/automark/segmentation.ts'),
          fingerprintWorker: join(webDir, 'src/automark/fingerprintWorker.ts'),
        },
        formats: ['es'],
      },
    },
  });
}

/** Deterministic noise, so every run cuts the same stack. */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function normalised(values) {
  const v = Float64Array.from(values);
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  let length = 0;
  for (let i = 0; i < v.length; i++) {
    v[i] -= mean;
    length += v[i] * v[i];
  }
  return v.map((x) => x / Math.sqrt(length));
}

async function benchSegmentation(outDir) {
  const { segment, similarityTable } = await import(pathToFileURL(join(outDir, 'segmentation.js')).href);
  const next = random(1);
  const noise = () => Array.from({ length: 816 }, () => next() - 0.5);
  const template = Array.from({ length: 4 }, () => normalised(noise()));
  const paper = { pageCount: 4, template };
  const pages = Array.from({ length: 1000 }, (_, i) => {
    if (i % 97 === 13) return { fingerprint: null };
    const t = template[i % 4];
    const n = noise();
    return { fingerprint: normalised(t.map((x, j) => 1.35 * x + n[j] * 0.04)) };
  });
  const time = (fn) => {
    const start = performance.now();
    fn();
    return performance.now() - start;
  };
  for (let i = 0; i < 20; i++) {
    segment(pages, paper);
    similarityTable(pages, paper);
  }
  const runs = Number(process.env.BENCH_RUNS ?? 60);
  const whole = [];
  const table = [];
  for (let i = 0; i < runs; i++) {
    table.push(time(() => similarityTable(pages, paper)));
    whole.push(time(() => segment(pages, paper)));
  }
  const papers = segment(pages, paper).papers.length;
  return { whole: median(whole), table: median(table), papers, runs };
}

const page = `<!doctype html><meta charset="utf-8"><title>fingerprint bench</title>
<script type="module">
import { computeFingerprint, fingerprintRoad } from './fingerprintWorker.js';
window.computeFingerprint = computeFingerprint;
window.fingerprintRoad = fingerprintRoad;
window.ready = true;
</script>`;

async function benchFingerprint(outDir) {
  const server = await serveBundle(outDir, page);
  const browser = await launchChromium();
  try {
    const tab = await browser.newPage();
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    await tab.waitForFunction(() => window.ready === true);
    return await tab.evaluate(
      async (runs) => {
        // A printed A4 page at 300 dpi: ruled answer lines, boxes and some grey, as a JPEG.
        const canvas = new OffscreenCanvas(2480, 3508);
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#fff';
        ctx.fillRect(0, 0, 2480, 3508);
        ctx.fillStyle = '#222';
        for (let y = 300; y < 3300; y += 70) ctx.fillRect(200, y, 2080, 3);
        for (let i = 0; i < 400; i++)
          ctx.fillRect(200 + ((i * 397) % 2000), 250 + ((i * 613) % 3000), 40 + (i % 60), 30);
        ctx.fillStyle = '#999';
        ctx.fillRect(1600, 200, 700, 500);
        const jpeg = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });

        const decode = async () => {
          const start = performance.now();
          const bitmap = await createImageBitmap(jpeg, { imageOrientation: 'from-image' });
          bitmap.close();
          return performance.now() - start;
        };
        const fingerprint = async () => {
          const start = performance.now();
          const measured = await window.computeFingerprint(jpeg);
          if (!measured || measured.fingerprint.length !== 816) throw new Error('no fingerprint');
          return performance.now() - start;
        };
        await decode();
        await fingerprint();
        const decodes = [];
        const prints = [];
        for (let i = 0; i < runs; i++) {
          decodes.push(await decode());
          prints.push(await fingerprint());
        }
        const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        return {
          decode: median(decodes),
          fingerprint: median(prints),
          bytes: jpeg.size,
          road: window.fingerprintRoad(),
          runs,
        };
      },
      Number(process.env.BENCH_RUNS ?? 15),
    );
  } finally {
    await browser.close();
    server.close();
  }
}

const outDir = mkdtempSync(join(tmpdir(), 'gradewise-bench-automark-'));
try {
  await buildClient(outDir);
  const seg = await benchSegmentation(outDir);
  const fp = await benchFingerprint(outDir);
  console.log(
    `segmentation: 1000 pages, 4-page template, ${seg.papers} papers: median ${seg.whole.toFixed(2)} ms over ${seg.runs} runs (similarity table alone ${seg.table.toFixed(2)} ms)`,
  );
  console.log(
    `fingerprint: 2480 x 3508 JPEG (${(fp.bytes / 1024).toFixed(0)} KiB) on the ${fp.road} road: median ${fp.fingerprint.toFixed(1)} ms over ${fp.runs} runs (decoding alone ${fp.decode.toFixed(1)} ms)`,
  );
  console.log(`ratio segmentation/similarity table: ${(seg.whole / seg.table).toFixed(2)}`);
  console.log(`ratio fingerprint/decode: ${(fp.fingerprint / fp.decode).toFixed(2)}`);
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
