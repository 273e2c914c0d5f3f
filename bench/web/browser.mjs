// What the web benchmarks share: web/'s own packages (Vite, playwright-core)
// and headless Chromium started with the flags the end-to-end tests use.
import { readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const webDir = fileURLToPath(new URL('../../web/', import.meta.url));
const webRequire = createRequire(join(webDir, 'package.json'));

export function launchChromium() {
  const { chromium } = webRequire('playwright-core');
  return chromium.launch({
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
}

/** Vite's JS API `build`, from web/'s packages. */
export async function viteBuild(config) {
  const { build } = await import(pathToFileURL(webRequire.resolve('vite')).href);
  return build(config);
}

/**
 * Bundles a benchmark page (a .tsx entry beside this file) with web/'s React
 * and Mantine into `outDir` as bench.js and bench.css, with the demo profile
 * built in, as the web client is.
 */
export async function buildBenchPage(entry, outDir) {
  const profile = JSON.parse(readFileSync(new URL('../../profiles/demo.json', import.meta.url), 'utf8'));
  const { default: react } = await import(join(webDir, 'node_modules/@vitejs/plugin-react/dist/index.js'));
  await viteBuild({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    plugins: [react()],
    define: { __GW_PROFILE__: JSON.stringify(profile), __GW_VERSION__: JSON.stringify('bench') },
    // The entry lives outside web/, so its bare imports are pointed at web/'s packages.
    resolve: {
      alias: [
        {
          find: /^(react-dom|react|@mantine\/core|@tanstack\/react-query)(\/.*)?$/,
          replacement: `${join(webDir, 'node_modules')}/$1$2`,
        },
      ],
    },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      cssCodeSplit: false,
      rollupOptions: {
        input: fileURLToPath(new URL(entry, import.meta.url)),
        output: { entryFileNames: 'bench.js', assetFileNames: 'bench[extname]', format: 'es' },
      },
    },
  });
}

const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };

/**
 * A loopback server for a bundled benchmark page: `html` at the root and
 * the files of `dir` below it. Answers once it listens; its origin is
 * `http://127.0.0.1:<server.address().port>`.
 */
export async function serveBundle(dir, html) {
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/') {
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end(html);
    }
    const file = normalize(join(dir, path));
    if (!file.startsWith(dir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}
