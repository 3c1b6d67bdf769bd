// Bundles the core harness for a page: one script, served next to the stand-in server's origin.
import { build } from 'esbuild';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Imports ending in "?raw" are the file's text, as the console's own build gives them.
const rawText = {
  name: 'raw-text',
  setup(build) {
    build.onResolve({ filter: /\?raw$/ }, (args) => ({ path: path.resolve(args.resolveDir, args.path.slice(0, -4)), namespace: 'raw-text' }));
    build.onLoad({ filter: /.*/, namespace: 'raw-text' }, async (args) => ({ contents: await readFile(args.path, 'utf8'), loader: 'text' }));
  },
};

export async function buildHarness() {
  const result = await build({
    entryPoints: [path.join(here, 'entry.ts')],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2021',
    write: false,
    logLevel: 'error',
    plugins: [rawText],
  });
  const script = result.outputFiles[0].text;
  const html = '<!doctype html><html><head><meta charset="utf-8"><title>core harness</title></head><body><script type="module" src="/__harness/core.js"></script></body></html>';
  return { html, script };
}
