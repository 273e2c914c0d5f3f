import { defineConfig } from 'vitest/config';

// End-to-end tests: headless Chromium against a real demo server, one file at a time.
export default defineConfig({
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    // Limits for a stuck test, not speed targets: signing in and building a
    // school take far longer on a busy machine than on an idle one.
    testTimeout: 120_000,
    hookTimeout: 180_000,
  },
});
