// Bundles the core harness for a page: one script, served next to the stand-in server's origin.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { esbuildVocoderLoader } from '../../../console/audio/vocoder/builtLoader.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function buildHarness() {
  const result = await build({
    entryPoints: [path.join(here, 'entry.ts')],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2021',
    write: false,
    logLevel: 'error',
    plugins: [esbuildVocoderLoader()],
  });
  const script = result.outputFiles[0].text;
  const html = '<!doctype html><html><head><meta charset="utf-8"><title>core harness</title></head><body><script type="module" src="/__harness/core.js"></script></body></html>';
  return { html, script };
}
