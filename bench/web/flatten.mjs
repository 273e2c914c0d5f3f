// Photo flattening benchmark: flattening a 2400 × 1800 photo onto A4 at
// 150 dpi (1240 × 1754) in headless Chromium, against Chromium decoding the
// same photo as a JPEG. The flattening module is bundled from web/src with
// Vite's JS API into a temporary directory.
//
// Usage: node bench/web/flatten.mjs
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium, viteBuild, webDir } from './browser.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 9);

const outDir = mkdtempSync(join(tmpdir(), 'gw-bench-flatten-'));
let bundle;
try {
  await viteBuild({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      lib: {
        entry: join(webDir, 'src/capture/flatten.ts'),
        formats: ['iife'],
        name: 'Flatten',
        fileName: () => 'flatten.js',
      },
    },
  });
  bundle = readFileSync(join(outDir, 'flatten.js'), 'utf8');
} finally {
  rmSync(outDir, { recursive: true, force: true });
}

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><title>flatten</title>');
  await page.addScriptTag({ content: bundle });
  const result = await page.evaluate(async (runs) => {
    // A photo-like picture: a light, slightly shaded sheet with text-like strokes on a darker, noisy desk.
    const width = 2400;
    const height = 1800;
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext('2d');
    const ground = ctx.createLinearGradient(0, 0, width, height);
    ground.addColorStop(0, '#4a3b2c');
    ground.addColorStop(1, '#2b2118');
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, width, height);
    const corners = [
      { x: 620, y: 140 },
      { x: 1790, y: 210 },
      { x: 1850, y: 1690 },
      { x: 540, y: 1620 },
    ];
    ctx.beginPath();
    corners.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
    ctx.closePath();
    ctx.fillStyle = '#eeeae2';
    ctx.fill();
    ctx.fillStyle = '#22252b';
    ctx.font = '28px serif';
    for (let line = 0; line < 40; line++)
      ctx.fillText('Question 4 (b): the enzyme’s rate doubles every 10 °C up to its optimum', 700, 260 + line * 34);
    const noise = ctx.getImageData(0, 0, width, height);
    let seed = 1;
    for (let i = 0; i < noise.data.length; i += 4) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      const n = ((seed >> 16) % 9) - 4;
      noise.data[i] += n;
      noise.data[i + 1] += n;
      noise.data[i + 2] += n;
    }
    ctx.putImageData(noise, 0, 0);
    const jpeg = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const photo = { data: ctx.getImageData(0, 0, width, height).data, width, height };

    const decode = async () => {
      const t = performance.now();
      const bitmap = await createImageBitmap(jpeg);
      const ms = performance.now() - t;
      bitmap.close();
      return ms;
    };
    const flatten = () => {
      const t = performance.now();
      const out = globalThis.Flatten.flatten(photo, corners);
      const ms = performance.now() - t;
      if (out.width !== 1240 || out.height !== 1754) throw new Error('unexpected output size');
      return ms;
    };
    await decode();
    flatten();
    flatten();
    const decodes = [];
    const flattens = [];
    for (let i = 0; i < runs; i++) {
      decodes.push(await decode());
      flattens.push(flatten());
    }
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    return { decode: median(decodes), flatten: median(flattens), bytes: jpeg.size };
  }, runs);
  console.log(`photo: 2400 × 1800 JPEG, ${(result.bytes / 1024).toFixed(0)} KiB`);
  console.log(
    `flatten onto 1240 × 1754: median ${result.flatten.toFixed(1)} ms over ${runs} runs (baseline JPEG decode ${result.decode.toFixed(1)} ms)`,
  );
  console.log(`ratio flatten/decode: ${(result.flatten / result.decode).toFixed(2)}`);
} finally {
  await browser.close();
}
