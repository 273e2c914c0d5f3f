/**
 * The canvas road of fingerprints in a real browser: headless Chromium loads
 * the auto-mark modules built by Vite and computes fingerprints in the module
 * worker and on the script thread, checked against the pure pipeline on the
 * same decoded pixels.
 */
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { type Browser, type Page, chromium } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const webDir = join(import.meta.dirname, '../..');
const page = `<!doctype html><meta charset="utf-8"><title>fingerprints</title>
<script type="module">
import * as pure from './fingerprint.js';
import * as image from './fingerprintImage.js';
import * as client from './fingerprintWorker.js';
Object.assign(window, { pure, image, client, ready: true });
</script>`;

let outDir = '';
let server: http.Server;
let browser: Browser;
let tab: Page;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'gradewise-fingerprint-test-'));
  await build({
    configFile: false,
    root: webDir,
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      minify: false,
      lib: {
        entry: Object.fromEntries(
          ['fingerprint', 'fingerprintImage', 'fingerprintWorker'].map((name) => [
            name,
            join(webDir, `src/automark/${name}.ts`),
          ]),
        ),
        formats: ['es'],
      },
    },
  });
  server = http.createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    if (path === '/') {
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end(page);
    }
    const file = normalize(join(outDir, path));
    if (!file.startsWith(outDir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'content-type': extname(file) === '.js' ? 'text/javascript' : 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  browser = await chromium.launch({
    executablePath: process.env.GRADEWISE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  tab = await openPage();
}, 120_000);

/** The test page with the modules loaded and the test scans made. */
async function openPage(before?: () => void): Promise<Page> {
  const tab = await browser.newPage();
  if (before) await tab.addInitScript(before);
  const { port } = server.address() as { port: number };
  await tab.goto(`http://127.0.0.1:${port}/`);
  await tab.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  // A scanned test page drawn in the browser, as a JPEG, portrait or turned a
  // quarter to the left with an orientation tag that turns it back.
  await tab.evaluate(async () => {
    const draw = (ctx: OffscreenCanvasRenderingContext2D) => {
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, 1240, 1754);
      ctx.fillStyle = '#111';
      ctx.fillRect(100, 80, 700, 90);
      for (let y = 300; y < 1600; y += 60) ctx.fillRect(100, y, 1040, 4);
      ctx.fillRect(800, 1200, 340, 400);
    };
    const upright = new OffscreenCanvas(1240, 1754);
    draw(upright.getContext('2d')!);
    const turned = new OffscreenCanvas(1754, 1240);
    const tctx = turned.getContext('2d')!;
    tctx.translate(0, 1240);
    tctx.rotate(-Math.PI / 2);
    draw(tctx);
    const jpeg = (c: OffscreenCanvas) => c.convertToBlob({ type: 'image/jpeg', quality: 0.92 });
    // An APP1 Exif segment holding only Orientation = 6 (turn 90 degrees clockwise to show).
    const exif = new Uint8Array([
      0xff, 0xe1, 0x00, 0x22, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00, 0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, 0x00,
      0x01, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    ]);
    const plain = await jpeg(turned);
    const body = new Uint8Array(await plain.arrayBuffer());
    const tagged = new Blob([body.subarray(0, 2), exif, body.subarray(2)], { type: 'image/jpeg' });
    Object.assign(window, { uprightJpeg: await jpeg(upright), turnedJpeg: tagged, untaggedJpeg: plain });
  });
  return tab;
}

afterAll(async () => {
  await browser?.close();
  server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

type Win = Record<string, any>;

// Loaded CI machines decode full-size scans slowly; these wait for answers, they do not time them.
describe('fingerprints in Chromium', { timeout: 60_000 }, () => {
  it('match the pure pipeline, on the worker and on the script thread', async () => {
    const result = await tab.evaluate(async () => {
      const w = window as unknown as Win;
      const blob = w.uprightJpeg as Blob;
      const fromWorker = (await w.client.computeFingerprint(blob)).fingerprint;
      const bitmap = await createImageBitmap(blob);
      const full = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = full.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      const pure = w.pure.measurePixels(
        ctx.getImageData(0, 0, bitmap.width, bitmap.height).data,
        bitmap.width,
        bitmap.height,
      );
      const onScript = await w.image.fingerprintImage(blob, w.image.documentCanvas);
      const measured = await w.client.computeFingerprint(blob);
      return {
        road: w.client.fingerprintRoad(),
        length: fromWorker.length,
        workerVsPure: w.pure.similarity(fromWorker, pure.fingerprint),
        workerVsScript: w.pure.similarity(fromWorker, onScript.fingerprint),
        ink: [measured.ink, pure.ink, onScript.ink],
      };
    });
    expect(result.road).toBe('worker');
    expect(result.length).toBe(816);
    expect(result.workerVsPure).toBeGreaterThan(0.995);
    expect(result.workerVsScript).toBeGreaterThan(0.9999);
    // The page is printed: every road measures ink on it, and about the same amount.
    const [worker, pure, script] = result.ink;
    expect(worker).toBeGreaterThan(0.004);
    expect(Math.abs(worker - pure)).toBeLessThan(0.25 * pure);
    expect(Math.abs(worker - script)).toBeLessThan(0.01 * script);
  });

  it('honours the orientation tag', async () => {
    const result = await tab.evaluate(async () => {
      const w = window as unknown as Win;
      const upright = (await w.client.computeFingerprint(w.uprightJpeg)).fingerprint;
      const turned = (await w.client.computeFingerprint(w.turnedJpeg)).fingerprint;
      const untagged = (await w.client.computeFingerprint(w.untaggedJpeg)).fingerprint;
      return { turned: w.pure.similarity(upright, turned), untagged: w.pure.similarity(upright, untagged) };
    });
    expect(result.turned).toBeGreaterThan(0.98);
    // The same pixels without the tag are another layout altogether.
    expect(result.untagged).toBeLessThan(0.5);
  });

  it('gives null for an image that cannot be decoded', async () => {
    const result = await tab.evaluate(async () => {
      const w = window as unknown as Win;
      return w.client.computeFingerprint(new Blob(['not an image'], { type: 'image/jpeg' }));
    });
    expect(result).toBeNull();
  });

  it('fetches a URL source, and fails with the status when it cannot', async () => {
    const result = await tab.evaluate(async () => {
      const w = window as unknown as Win;
      const fromUrl = await w.client.computeFingerprint('/fingerprint.js').catch((e: Error) => e.message);
      const missing = await w.client.computeFingerprint('/no-such-page.jpg').catch((e: Error) => e.message);
      return { fromUrl, missing };
    });
    // A script is no image: fetched, then undecodable.
    expect(result.fromUrl).toBeNull();
    expect(result.missing).toBe("Couldn't load page (404)");
  });

  it('falls back to the script thread where there are no workers', async () => {
    const noWorkers = await openPage(() => {
      delete (window as { Worker?: unknown }).Worker;
    });
    const compute = (on: Page) =>
      on.evaluate(async () => {
        const w = window as unknown as Win;
        const { fingerprint } = await w.client.computeFingerprint(w.uprightJpeg);
        return { road: w.client.fingerprintRoad(), fp: Array.from(fingerprint as Float64Array) };
      });
    const [fallback, worker] = await Promise.all([compute(noWorkers), compute(tab)]);
    await noWorkers.close();
    expect(fallback.road).toBe('script');
    expect(fallback.fp.reduce((sum, v, i) => sum + v * worker.fp[i]!, 0)).toBeGreaterThan(0.9999);
  });

  it('runs at most two at a time: a third waits and can be called off', async () => {
    const result = await tab.evaluate(async () => {
      const w = window as unknown as Win;
      const blob = w.uprightJpeg as Blob;
      const stop = new AbortController();
      const runs = [0, 1, 2].map((i) =>
        w.client.computeFingerprint(blob, i === 2 ? stop.signal : undefined).then(
          (fp: Float64Array | null) => (fp ? 'done' : 'null'),
          () => 'called off',
        ),
      );
      stop.abort();
      return Promise.all(runs);
    });
    expect(result).toEqual(['done', 'done', 'called off']);
  });
});
