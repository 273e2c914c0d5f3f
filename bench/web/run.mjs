// Web client start-up benchmark.
//
// 1. Bytes: the JavaScript and CSS that Chromium fetches to show the sign-in
//    page, after Brotli and after gzip, against the whole built bundle's
//    JavaScript and CSS compressed the same way.
// 2. Time: navigation start to the sign-in form being interactive (on a first
//    start, the early form of index.html), against a plain HTML page with the
//    same form served by the same server; and, for information, to the
//    client's own sign-in page taking its place.
//
// Usage: node bench/web/run.mjs   (after `npm run build` in web/)
import { readFileSync, readdirSync, statSync } from 'node:fs';
import http from 'node:http';
import { extname, join, normalize } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { launchChromium, webDir } from './browser.mjs';

const dist = join(webDir, 'dist');
const runs = Number(process.env.BENCH_RUNS ?? 7);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
const baselinePage = `<!doctype html><html><head><meta charset="utf-8"><title>Baseline</title></head><body>
<form><label>Email <input type="email"></label><label>Password <input type="password"></label>
<button type="submit">Sign in</button></form></body></html>`;

function startServer() {
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const send = (status, type, body) => {
      res.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
      res.end(body);
    };
    // The sign-in page asks who is signed in and which guest roles exist: nobody, none.
    if (path === '/api/auth/get-session') return send(200, 'application/json', 'null');
    if (path === '/api/auth/guest') return send(200, 'application/json', '{"roles":[]}');
    if (path === '/baseline') return send(200, 'text/html', baselinePage);
    let file = normalize(join(dist, path));
    if (!file.startsWith(dist) || !statSync(file, { throwIfNoEntry: false })?.isFile()) file = join(dist, 'index.html');
    send(200, types[extname(file)] ?? 'application/octet-stream', readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const brotli = (buf) => brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const gzip = (buf) => gzipSync(buf, { level: 9 }).length;

function allAssets() {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const p = join(dir, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (/\.(js|css)$/.test(name)) out.push(p);
    }
  };
  walk(dist);
  return out;
}

/** Milliseconds from navigation start to the form being usable and, with `client`, to the client's own page. */
async function formInteractive(browser, url, selector, client = false) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'commit' });
  const at = async (probe) => (await page.waitForFunction(probe, selector, { polling: 'raf' })).jsonValue();
  const ms = await at((sel) => {
    const button = document.querySelector(sel);
    return button && !button.disabled && document.querySelector('input[type=email]') ? performance.now() : null;
  });
  const clientMs = client
    ? await at((sel) =>
        !document.getElementById('early-sign-in') && document.querySelector(sel) ? performance.now() : null,
      )
    : null;
  await context.close();
  return { ms, clientMs };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await startServer();
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium();
try {
  // Bytes shipped to reach the sign-in page.
  const context = await browser.newContext();
  const page = await context.newPage();
  const fetched = new Set();
  page.on('response', (r) => {
    const p = new URL(r.url()).pathname;
    if (/\.(js|css)$/.test(p)) fetched.add(p);
  });
  await page.goto(`${origin}/login`);
  await page.getByRole('button', { name: 'Sign in' }).waitFor();
  await page.waitForLoadState('networkidle');
  await context.close();
  let initial = { raw: 0, br: 0, gz: 0 };
  for (const p of fetched) {
    const buf = readFileSync(join(dist, p));
    initial = { raw: initial.raw + buf.length, br: initial.br + brotli(buf), gz: initial.gz + gzip(buf) };
  }
  let whole = { raw: 0, br: 0, gz: 0 };
  for (const file of allAssets()) {
    const buf = readFileSync(file);
    whole = { raw: whole.raw + buf.length, br: whole.br + brotli(buf), gz: whole.gz + gzip(buf) };
  }
  const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
  console.log(
    `sign-in page JS+CSS: ${fetched.size} files, ${kb(initial.raw)} raw, ${kb(initial.br)} brotli, ${kb(initial.gz)} gzip`,
  );
  console.log(`whole bundle JS+CSS: ${kb(whole.raw)} raw, ${kb(whole.br)} brotli, ${kb(whole.gz)} gzip`);
  console.log(`ratio sign-in/whole (brotli): ${(initial.br / whole.br).toFixed(3)}`);

  // Navigation to an interactive sign-in form.
  await formInteractive(browser, `${origin}/login`, 'button[type=submit]'); // warm the server and browser
  const client = [];
  const takenOver = [];
  const baseline = [];
  for (let i = 0; i < runs; i++) {
    baseline.push((await formInteractive(browser, `${origin}/baseline`, 'button[type=submit]')).ms);
    const run = await formInteractive(browser, `${origin}/login`, 'button[type=submit]', true);
    client.push(run.ms);
    takenOver.push(run.clientMs);
  }
  const c = median(client);
  const b = median(baseline);
  console.log(`the client's own sign-in page in place: median ${median(takenOver).toFixed(1)} ms`);
  console.log(
    `sign-in form interactive: median ${c.toFixed(1)} ms over ${runs} runs (baseline plain form ${b.toFixed(1)} ms)`,
  );
  console.log(`ratio sign-in/baseline (time): ${(c / b).toFixed(2)}`);
} finally {
  await browser.close();
  server.close();
}
