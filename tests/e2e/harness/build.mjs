// Bundles the core harness for a page: one script, served next to the stand-in server's origin.
import { build } from 'esbuild';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { esbuildVocoderLoader } from '../../../console/audio/vocoder/builtLoader.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.join(here, '../../..');
const consoleAssets = path.join(process.env.VP_BUILD_DIR ?? path.join(repoRoot, 'build'), 'dist/assets');
const TAP_URL = "new URL('./p25MicTapProcessor.js', import.meta.url)";

/**
 * The console finds its microphone tap's worklet beside its own module; the harness's bundle is
 * served from elsewhere, and a worklet's script is fetched past the test's routes, so the bundle
 * asks the stand-in server for the worklet the console build put into the page folder it serves.
 */
function micTapFromConsoleBuild() {
  return {
    name: 'mic-tap-from-console-build',
    setup(build) {
      build.onLoad({ filter: /[\\/]console[\\/]audio[\\/]p25MicTap\.ts$/ }, (args) => {
        const source = readFileSync(args.path, 'utf8');
        const built = (existsSync(consoleAssets) ? readdirSync(consoleAssets) : []).find((f) => /^p25MicTapProcessor-[\w-]+\.js$/.test(f));
        if (!built) return { errors: [{ text: `no microphone tap worklet in ${consoleAssets}; build the console first` }] };
        if (!source.includes(TAP_URL)) return { errors: [{ text: `${args.path} no longer names its worklet as ${TAP_URL}` }] };
        return { contents: source.replace(TAP_URL, `new URL(${JSON.stringify(`/assets/${built}`)}, location.href)`), loader: 'ts' };
      });
    },
  };
}

export async function buildHarness() {
  const result = await build({
    entryPoints: [path.join(here, 'entry.ts')],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2021',
    write: false,
    logLevel: 'error',
    plugins: [esbuildVocoderLoader(), micTapFromConsoleBuild()],
  });
  const script = result.outputFiles[0].text;
  const html = '<!doctype html><html><head><meta charset="utf-8"><title>core harness</title></head><body><script type="module" src="/__harness/core.js"></script></body></html>';
  return { html, script };
}
