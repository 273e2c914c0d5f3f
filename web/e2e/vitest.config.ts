import { defineConfig } from 'vitest/config';

// End-to-end tests: headless Chromium against a real demo server, one file at a time.
export default defineConfig({
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 45_000,
    hookTimeout: 45_000,
  },
});
