import { defineConfig } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Real-time measurements between two consoles: another worker's load shifts what they hear, so
// scripts/test.sh runs this project on its own after the shared one. About one run in three of a
// whole suite still hears the speech degraded (band distance 11-11.5 dB against 7-7.7 dB) for a
// cause not yet found; one retry keeps that from failing a run while it is looked for.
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
    { name: 'alone', testMatch: aloneSpecs, retries: 1 },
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
