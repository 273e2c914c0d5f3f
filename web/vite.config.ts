import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import type { Plugin, Rolldown } from 'vite';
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

/**
 * The sign-in page stays a chunk of its own, loaded on demand, but index.html names its code and
 * styles for the browser to fetch beside the entry script: most starts show it first, and it
 * then arrives while the entry script runs instead of after the session read.
 */
function preloadSignInPage(): Plugin {
  let base = '/';
  return {
    name: 'gradewise-preload-sign-in-page',
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        if (!bundle) return; // the dev server serves modules one by one
        const chunks = Object.values(bundle).filter((c): c is Rolldown.OutputChunk => c.type === 'chunk');
        const page = chunks.find((c) => c.facadeModuleId?.endsWith('/src/app/LoginPage.tsx'));
        if (!page) throw new Error('the build has no sign-in page chunk');
        // The entry's own imports are preloaded by Vite already.
        const seen = new Set<string>();
        const skip = (chunk: Rolldown.OutputChunk): void => {
          if (seen.has(chunk.fileName)) return;
          seen.add(chunk.fileName);
          for (const name of chunk.imports) skip(bundle[name] as Rolldown.OutputChunk);
        };
        for (const entry of chunks.filter((c) => c.isEntry)) skip(entry);
        const tags: { tag: string; attrs: Record<string, string | boolean>; injectTo: 'head' }[] = [];
        const visit = (chunk: Rolldown.OutputChunk) => {
          if (seen.has(chunk.fileName)) return;
          seen.add(chunk.fileName);
          for (const name of chunk.imports) visit(bundle[name] as Rolldown.OutputChunk);
          tags.push({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: base + chunk.fileName }, injectTo: 'head' });
          for (const css of chunk.viteMetadata?.importedCss ?? []) {
            tags.push({ tag: 'link', attrs: { rel: 'preload', as: 'style', crossorigin: true, href: base + css }, injectTo: 'head' });
          }
        };
        visit(page);
        return tags;
      },
    },
  };
}

export default defineConfig({
  // Absolute asset paths: a page reloaded at a nested client route still finds its scripts,
  // whether it came from the app protocol or from the demo server's origin.
  base: '/',
  plugins: [react(), mantineComponentStyles(), preloadSignInPage()],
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
            { name: 'router', test: /node_modules[\\/]@tanstack[\\/](router-core|react-router|history|store|react-store)[\\/]/, priority: 3 },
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
