// @vitest-environment node
import { build as esbuild } from 'esbuild';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build as viteBuild, type Plugin, type ResolvedConfig, type Rollup } from 'vite';
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import { factoryFromGlue } from '../imbeVocoder';
import { esbuildVocoderLoader, LOADER_IMPORT, viteVocoderLoader } from './builtLoader.mjs';

const dir = mkdtempSync(path.join(os.tmpdir(), 'vp-loader-'));
const entry = path.join(dir, 'entry.js');
writeFileSync(entry, `import text from '${LOADER_IMPORT}';\nexport default text;\n`);
// Characters a careless carrier would change: quotes, backslashes, a line separator, a script end.
const loaderText = 'var ImbeVocoder = (() => "a\\\\b" + \'c\' + `${1}`);\u2028</script>\n\texport default ImbeVocoder;\n';
const loaderFile = path.join(dir, 'imbe_vocoder_glue.js');
writeFileSync(loaderFile, loaderText);
const missingFile = path.join(dir, 'not-built', 'imbe_vocoder_glue.js');

afterAll(() => rmSync(dir, { recursive: true, force: true }));
afterEach(() => vi.unstubAllEnvs());

async function defaultExport(code: string): Promise<unknown> {
  return (await import('data:text/javascript,' + encodeURIComponent(code))).default;
}

async function viaVite(): Promise<unknown> {
  const output = (await viteBuild({
    configFile: false,
    root: dir,
    logLevel: 'silent',
    plugins: [viteVocoderLoader()],
    build: { write: false, minify: false, lib: { entry, formats: ['es'], fileName: 'out' } },
  })) as Rollup.RollupOutput | Rollup.RollupOutput[];
  const chunk = [output].flat()[0].output[0];
  return defaultExport(chunk.code);
}

async function viaEsbuild(): Promise<unknown> {
  const result = await esbuild({ entryPoints: [entry], bundle: true, format: 'esm', write: false, logLevel: 'silent', plugins: [esbuildVocoderLoader()] });
  return defaultExport(result.outputFiles[0].text);
}

describe.each([
  ['Vite', viaVite],
  ['esbuild', viaEsbuild],
])('the loader carried by %s', (_bundler, bundle) => {
  it('is the built file, character for character', async () => {
    vi.stubEnv('VP_IMBE_GLUE_FILE', loaderFile);
    expect(await bundle()).toBe(loaderText);
  });

  it('fails the bundle, naming the file, when it is not built', async () => {
    vi.stubEnv('VP_IMBE_GLUE_FILE', missingFile);
    await expect(bundle()).rejects.toThrow(`the vocoder module's loader ${missingFile} is not built`);
  });
});

it('is a stub for the dev server and unit tests, which the console refuses when it loads the module', async () => {
  vi.stubEnv('VP_IMBE_GLUE_FILE', missingFile);
  const plugin = viteVocoderLoader() as Plugin & {
    configResolved(config: Pick<ResolvedConfig, 'command'>): void;
    resolveId(id: string): string | undefined;
    load(this: { error(text: string): never }, id: string): string;
  };
  plugin.configResolved({ command: 'serve' });
  const code = plugin.load.call({ error: (text) => { throw new Error(text); } }, plugin.resolveId(LOADER_IMPORT)!);
  const text = await defaultExport(code);
  expect(text).toContain(missingFile);
  expect(() => factoryFromGlue(text as string, '/x.wasm')).toThrow('still the build stub');
});
