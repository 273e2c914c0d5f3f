import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

const profileName = process.env.GRADEWISE_PROFILE ?? 'demo';
const profilePath = fileURLToPath(new URL(`../profiles/${profileName}.json`, import.meta.url));
const profile = JSON.parse(readFileSync(profilePath, 'utf8')) as Record<string, string>;
const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };

export default defineConfig({
  // Absolute asset paths: a page reloaded at a nested client route still finds its scripts,
  // whether it came from the app protocol or from the demo server's origin.
  base: '/',
  plugins: [react()],
  define: {
    __GW_PROFILE__: JSON.stringify(profile),
    __GW_VERSION__: JSON.stringify(pkg.version),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['./vitest.setup.ts'],
    // Component tests render whole menus and dialogs in jsdom; beside the other suites on a
    // two-core machine one of them can outlast vitest's 5 s default without anything being wrong.
    testTimeout: 20_000,
  },
});
