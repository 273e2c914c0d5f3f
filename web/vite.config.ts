import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const profileName = process.env.GRADEWISE_PROFILE ?? 'demo';
const profilePath = fileURLToPath(new URL(`../profiles/${profileName}.json`, import.meta.url));
const profile = JSON.parse(readFileSync(profilePath, 'utf8')) as Record<string, string>;
const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };

/**
 * Each Mantine component brings its own style sheet into the chunk that uses it, so that a screen
 * loads the styles of the components it shows rather than the whole sheet. Every component reads
 * its class names from a `<Name>.module.css.mjs` module, and Mantine ships the matching sheet as
 * `styles/<Name>.layer.css`; the sheet is imported right there. Components import their parts
 * before their class names, so a part's rules come first and the component's own can refine them,
 * as in Mantine's whole sheet.
 */
function mantineComponentStyles(): Plugin {
  const classNames = /[\\/]@mantine[\\/]core[\\/]esm[\\/].*[\\/]([A-Za-z]+)\.module\.css\.mjs$/;
  return {
    name: 'gradewise-mantine-component-styles',
    transform(code, id) {
      const name = classNames.exec(id)?.[1];
      if (!name) return;
      return { code: `import '@mantine/core/styles/${name}.layer.css';\n${code}`, map: null };
    },
  };
}

export default defineConfig({
  // Absolute asset paths: a page reloaded at a nested client route still finds its scripts,
  // whether it came from the app protocol or from the demo server's origin.
  base: '/',
  plugins: [react(), mantineComponentStyles()],
  define: {
    __GW_PROFILE__: JSON.stringify(profile),
    __GW_VERSION__: JSON.stringify(pkg.version),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: {
      output: {
        // The libraries every screen starts with, as chunks of their own beside the entry script:
        // the browser compiles them in parallel instead of one large file after the other.
        advancedChunks: {
          groups: [
            { name: 'react', test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/, priority: 4 },
            {
              name: 'router',
              test: /node_modules[\\/]@tanstack[\\/](router-core|react-router|history|store|react-store)[\\/]/,
              priority: 3,
            },
            {
              name: 'query',
              test: /node_modules[\\/]@tanstack[\\/](query-core|react-query|query-persist-client-core|react-query-persist-client|query-async-storage-persister)[\\/]/,
              priority: 2,
            },
            { name: 'zod', test: /node_modules[\\/]zod[\\/]/, priority: 1 },
          ],
        },
      },
    },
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
