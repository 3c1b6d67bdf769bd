import { defineConfig } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Real-time measurements between two consoles, keyed and waited for on the wall clock: another
// worker's load would stretch their timing, so scripts/test.sh runs this project on its own after
// the shared one.
const aloneSpecs = ['**/p25-consoles.spec.ts'];

export default defineConfig({
  testDir: here,
  testMatch: '**/*.spec.ts',
  outputDir: path.join(here, '../output/e2e-results'),
  fullyParallel: false,
  workers: 2,
  retries: 0,
  timeout: 30_000,
  // Waits are for events; a loaded machine can take longer than the default 5 s to bring a
  // worker's first console from sign-in to its board.
  expect: { timeout: 10_000 },
  reporter: [['list']],
  projects: [
    { name: 'shared', testIgnore: aloneSpecs },
    { name: 'alone', testMatch: aloneSpecs },
  ],
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: {
      // Debian's browser; no test tool may download its own.
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--no-first-run',
        '--disable-sync',
        '--use-fake-device-for-media-stream',
        '--use-fake-ui-for-media-stream',
      ],
    },
  },
});
