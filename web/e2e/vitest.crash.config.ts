import { defineConfig } from 'vitest/config';

// The crash runs: headless Chromium killed outright over and over against a
// real demo server. Long, so they are a suite of their own.
export default defineConfig({
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['**/*.crash.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 1_500_000,
    hookTimeout: 180_000,
  },
});
