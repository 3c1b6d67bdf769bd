// A vocoder module fetched from a server runs only when it asks the loader for nothing beyond its
// five functions and offers everything the bridge binds; any other module is refused before it
// is instantiated.

/** The loader's abort hook, heap-growth request and the three output functions: nothing else. */
export const VOCODER_IMPORTS = [
  'env.abort',
  'env.emscripten_resize_heap',
  'wasi_snapshot_preview1.fd_write',
  'wasi_snapshot_preview1.fd_close',
  'wasi_snapshot_preview1.fd_seek',
];

/** What the bridge and the loader call: the codec interface, the allocator, the sizes and the initialiser. */
export const VOCODER_FUNCTION_EXPORTS = [
  'imbe_version',
  'imbe_create',
  'imbe_destroy',
  'imbe_encode',
  'imbe_decode',
  'imbe_sizeof_pcm',
  'imbe_sizeof_frame_vector',
  'malloc',
  'free',
  '__wasm_call_ctors',
];

/** What is wrong with a compiled module, or none when it may run. */
export function vocoderModuleProblem(module: WebAssembly.Module): string | undefined {
  const imports = WebAssembly.Module.imports(module);
  const notFunctions = imports.filter((i) => i.kind !== 'function').map((i) => `${i.module}.${i.name} (${i.kind})`);
  if (notFunctions.length > 0) return `it imports more than functions: ${notFunctions.join(', ')}`;
  const names = imports.map((i) => `${i.module}.${i.name}`);
  const unexpected = names.filter((name) => !VOCODER_IMPORTS.includes(name));
  if (unexpected.length > 0) return `it imports ${unexpected.join(', ')}`;
  const missingImports = VOCODER_IMPORTS.filter((name) => !names.includes(name));
  if (missingImports.length > 0 || names.length !== VOCODER_IMPORTS.length) {
    return `it does not import exactly ${VOCODER_IMPORTS.join(', ')}`;
  }
  const exports = WebAssembly.Module.exports(module);
  const functions = new Set(exports.filter((e) => e.kind === 'function').map((e) => e.name));
  const missing = VOCODER_FUNCTION_EXPORTS.filter((name) => !functions.has(name));
  if (!exports.some((e) => e.kind === 'memory' && e.name === 'memory')) missing.push('memory');
  if (missing.length > 0) return `it does not export ${missing.join(', ')}`;
  return undefined;
}

/** Compiles the fetched bytes and refuses, with a log line, a module that may not run. */
export async function checkVocoderModule(bytes: BufferSource, url: string): Promise<void> {
  let problem: string | undefined;
  try {
    problem = vocoderModuleProblem(await WebAssembly.compile(bytes));
  } catch (err) {
    problem = `not a WebAssembly module (${err instanceof Error ? err.message : String(err)})`;
  }
  if (problem === undefined) return;
  const message = `[ImbeVocoder] Refusing the vocoder module from ${url}: ${problem}`;
  console.error(message);
  throw new Error(message);
}
