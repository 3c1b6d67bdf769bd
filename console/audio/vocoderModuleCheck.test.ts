import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkVocoderModule, VOCODER_FUNCTION_EXPORTS, VOCODER_IMPORTS } from './vocoderModuleCheck';

// A minimal WebAssembly module builder: imported and exported functions of type () -> (), an
// optional memory, and imports of other kinds where a case needs them.
function uleb(n: number): number[] {
  const out: number[] = [];
  do {
    let byte = n & 0x7f;
    n >>>= 7;
    if (n !== 0) byte |= 0x80;
    out.push(byte);
  } while (n !== 0);
  return out;
}

const text = (s: string) => [...uleb(s.length), ...new TextEncoder().encode(s)];
const section = (id: number, body: number[]) => [id, ...uleb(body.length), ...body];
const vector = (items: number[][]) => [...uleb(items.length), ...items.flat()];

interface Shape {
  imports?: string[];
  /** "module.name" of a memory import. */
  memoryImport?: string;
  exports?: string[];
  memory?: boolean;
}

function wasm({ imports = VOCODER_IMPORTS, memoryImport, exports = VOCODER_FUNCTION_EXPORTS, memory = true }: Shape): Uint8Array<ArrayBuffer> {
  const importEntries = imports.map((full) => {
    const [module, name] = full.split('.');
    return [...text(module), ...text(name), 0x00, 0x00];
  });
  if (memoryImport) {
    const [module, name] = memoryImport.split('.');
    importEntries.push([...text(module), ...text(name), 0x02, 0x00, 0x01]);
  }
  const functionCount = imports.length;
  const exportEntries = exports.map((name, i) => [...text(name), 0x00, ...uleb(functionCount + i)]);
  if (memory) exportEntries.push([...text('memory'), 0x02, 0x00]);
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, vector([[0x60, 0x00, 0x00]])),
    ...section(2, vector(importEntries)),
    ...section(3, vector(exports.map(() => [0x00]))),
    ...(memory ? section(5, vector([[0x00, 0x20]])) : []),
    ...section(7, vector(exportEntries)),
    ...section(10, vector(exports.map(() => [0x02, 0x00, 0x0b]))),
  ]);
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const url = 'http://10.0.0.5:30120/radio/imbe_vocoder.wasm';

describe('checkVocoderModule', () => {
  it('lets a module with exactly the five imports and the bridge exports run', async () => {
    await expect(checkVocoderModule(wasm({}), url)).resolves.toBeUndefined();
    expect(errors).not.toHaveBeenCalled();
  });

  it('lets further exports of the module pass', async () => {
    await expect(checkVocoderModule(wasm({ exports: [...VOCODER_FUNCTION_EXPORTS, 'stackSave', 'imbe_codec'] }), url)).resolves.toBeUndefined();
  });

  it.each([
    ['a further function import', { imports: [...VOCODER_IMPORTS, 'env.emscripten_memcpy_big'] }, 'it imports env.emscripten_memcpy_big'],
    ['an import from another module', { imports: [...VOCODER_IMPORTS.slice(0, 4), 'host.fd_seek'] }, 'it imports host.fd_seek'],
    ['an imported memory', { memoryImport: 'env.memory', memory: false }, 'it imports more than functions: env.memory (memory)'],
    ['one of the five missing', { imports: VOCODER_IMPORTS.slice(1) }, 'it does not import exactly'],
    ['one of the five twice', { imports: [...VOCODER_IMPORTS, 'env.abort'] }, 'it does not import exactly'],
    ['no decoder', { exports: VOCODER_FUNCTION_EXPORTS.filter((e) => e !== 'imbe_decode') }, 'it does not export imbe_decode'],
    ['no allocator', { exports: VOCODER_FUNCTION_EXPORTS.filter((e) => e !== 'malloc' && e !== 'free') }, 'it does not export malloc, free'],
    ['no memory', { memory: false }, 'it does not export memory'],
  ] as Array<[string, Shape, string]>)('refuses a module with %s', async (_name, shape, why) => {
    const refusal = `[ImbeVocoder] Refusing the vocoder module from ${url}: ${why}`;
    await expect(checkVocoderModule(wasm(shape), url)).rejects.toThrow(refusal);
    expect(errors).toHaveBeenCalledWith(expect.stringContaining(refusal));
  });

  it('refuses bytes that are no WebAssembly module', async () => {
    await expect(checkVocoderModule(new TextEncoder().encode('<html>not found</html>'), url)).rejects.toThrow(
      `[ImbeVocoder] Refusing the vocoder module from ${url}: not a WebAssembly module`,
    );
  });
});

describe('loading a fetched module', () => {
  it('a refused module takes the load-failure path, and the next load tries again', async () => {
    const bad = wasm({ imports: [...VOCODER_IMPORTS, 'env.run_anything'] });
    const fetchMock = vi.fn(async () => new Response(bad, { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    vi.resetModules();
    const api = await import('./imbeVocoder');
    api.setImbeWasmUrl(url);
    await expect(api.loadImbeVocoder()).rejects.toThrow('it imports env.run_anything');
    await expect(api.loadImbeVocoder()).rejects.toThrow('it imports env.run_anything');
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  // The module the build makes passes the check; the loader tests use it end to end.
  const buildDir = process.env.VP_BUILD_DIR ?? path.join(process.cwd(), 'build');
  const built = `${buildDir}/console/audio/vocoder/wasm/imbe_vocoder.wasm`;
  it.skipIf(!existsSync(built))('the built module passes', async () => {
    await expect(checkVocoderModule(readFileSync(built), built)).resolves.toBeUndefined();
  });
});
