// What the web benchmarks share: web/'s own packages (Vite, playwright-core)
// and headless Chromium started with the flags the end-to-end tests use.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const webDir = fileURLToPath(new URL('../../web/', import.meta.url));
const webRequire = createRequire(join(webDir, 'package.json'));

export function launchChromium() {
  const { chromium } = webRequire('playwright-core');
  return chromium.launch({
    executablePath: process.env.GRADEWISE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

/** Vite's JS API `build`, from web/'s packages. */
export async function viteBuild(config) {
  const { build } = await import(pathToFileURL(webRequire.resolve('vite')).href);
  return build(config);
}
