// What the browser benchmarks share: Debian's Chromium started quiet and allowed to play sound,
// the built audio engine module, and a blank page on the stand-in server's origin.
import { chromium } from 'playwright-core';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';

/** The audio engine module's file name under dist/assets, or undefined when it is not built. */
export function audioModuleFile(distDir) {
  const assets = existsSync(path.join(distDir, 'assets')) ? readdirSync(path.join(distDir, 'assets')) : [];
  return assets.find((f) => /^audio-[\w-]+\.js$/.test(f));
}

export function launchBenchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

/** A blank page on the server's origin; `initScript` runs before anything else in it. */
export async function blankPage(browser, serverUrl, initScript) {
  const page = await browser.newPage();
  if (initScript) await page.addInitScript(initScript);
  await page.route(`${serverUrl}/bench.html`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title>' }));
  await page.goto(`${serverUrl}/bench.html`);
  return page;
}
