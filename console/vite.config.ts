/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import solid from 'vite-plugin-solid';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';
import browserslistToEsbuild from 'browserslist-to-esbuild';
import { targetEngineCss } from './views/styles/targetEngineCss.mjs';
import { viteVocoderLoader } from './audio/vocoder/builtLoader.mjs';

const consoleRoot = fileURLToPath(new URL('.', import.meta.url));
// The engine the console must work in is package.json "browserslist" (the desktop host's Chromium 102).
const target = browserslistToEsbuild(undefined, { path: fileURLToPath(new URL('..', import.meta.url)) });

export default defineConfig({
  root: consoleRoot,
  base: './',
  plugins: [solid(), tailwindcss(), viteVocoderLoader()],
  css: {
    postcss: { plugins: [targetEngineCss()] },
  },
  build: {
    // The host embeds whatever lands here; CMake points it into the build tree.
    outDir: process.env.VP_DIST_DIR ?? fileURLToPath(new URL('../build/dist', import.meta.url)),
    emptyOutDir: true,
    target,
    // Lightning CSS lowers the stylesheet to the target: literal oklch() and color-mix() become rgb.
    cssMinify: 'lightningcss',
    modulePreload: false,
    assetsInlineLimit: 0,
    // The radio audio engine (with howler and the vocoder bridge) is a module of its own,
    // "assets/audio-<hash>.js", which the console module imports on first need. It is an entry so
    // that it is built, exports intact, whichever console code imports it.
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        audio: fileURLToPath(new URL('./audio/index.ts', import.meta.url)),
      },
      preserveEntrySignatures: 'exports-only',
    },
  },
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    environment: 'jsdom',
  },
});
