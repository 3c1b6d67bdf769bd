/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import solid from 'vite-plugin-solid';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';
import { viteVocoderLoader } from './audio/vocoder/builtLoader.mjs';

const consoleRoot = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: consoleRoot,
  base: './',
  plugins: [solid(), tailwindcss(), viteVocoderLoader()],
  build: {
    // The host embeds whatever lands here; CMake points it into the build tree.
    outDir: process.env.VP_DIST_DIR ?? fileURLToPath(new URL('../build/dist', import.meta.url)),
    emptyOutDir: true,
    target: 'es2021',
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
