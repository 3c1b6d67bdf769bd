// The IMBE vocoder module: one shared load of "imbe_vocoder.wasm" through its
// generated loader, and the bridge that owns per-handle buffers in module
// memory and converts between float samples and the codec's 16-bit words.
import glueSource from 'virtual:imbe-vocoder-loader';
import { checkVocoderModule } from './vocoderModuleCheck';
import { fetchWithinTimeLimit } from './timedFetch';

const SAMPLES_PER_FRAME = 160;
const WORDS_PER_FRAME = 8;
const ENCODE_SCALE = 32767 * 0.4;
const DECODE_SCALE = 1 / 32767;
const GLUE_NAME = 'imbe_vocoder_glue';

/** The loaded module object as its loader hands it over. */
export interface ImbeWasmModule {
  HEAP16: Int16Array;
  cwrap(name: string, returnType: 'string' | 'number' | null, argTypes: string[]): (...args: number[]) => unknown;
  _malloc(size: number): number;
  _free(address: number): void;
  _imbe_sizeof_pcm(): number;
  _imbe_sizeof_frame_vector(): number;
}

interface BoundExports {
  imbe_version: () => string;
  imbe_create: () => number;
  imbe_destroy: (handle: number) => void;
  imbe_encode: (handle: number, pcm: number, fv: number) => void;
  imbe_decode: (handle: number, fv: number, pcm: number) => void;
}

type ImbeFactory = (settings: { wasmBinary: ArrayBuffer; locateFile: (name: string) => string }) => Promise<ImbeWasmModule>;

export class ImbeVocoderModule {
  _m: ImbeWasmModule | null;
  _fn: BoundExports;
  _handlePcmIn = new Map<number, number>();
  _handlePcmOut = new Map<number, number>();
  _handleFv = new Map<number, number>();
  _pcmBytes: number;
  _fvBytes: number;

  constructor(module: ImbeWasmModule) {
    this._m = module;
    this._fn = {
      imbe_version: module.cwrap('imbe_version', 'string', []) as () => string,
      imbe_create: module.cwrap('imbe_create', 'number', []) as () => number,
      imbe_destroy: module.cwrap('imbe_destroy', null, ['number']) as (h: number) => void,
      imbe_encode: module.cwrap('imbe_encode', null, ['number', 'number', 'number']) as BoundExports['imbe_encode'],
      imbe_decode: module.cwrap('imbe_decode', null, ['number', 'number', 'number']) as BoundExports['imbe_decode'],
    };
    this._pcmBytes = module._imbe_sizeof_pcm();
    this._fvBytes = module._imbe_sizeof_frame_vector();
  }

  create(): number {
    const m = this._m;
    if (!m) return -1;
    const handle = this._fn.imbe_create();
    if (handle < 0) return handle;
    const pcmIn = m._malloc(this._pcmBytes);
    const pcmOut = m._malloc(this._pcmBytes);
    const fv = m._malloc(this._fvBytes);
    if (!pcmIn || !pcmOut || !fv) {
      for (const address of [pcmIn, pcmOut, fv]) if (address) m._free(address);
      this._fn.imbe_destroy(handle);
      console.error('[ImbeVocoder] WASM heap allocation failed for per-handle scratch buffers');
      return -1;
    }
    this._handlePcmIn.set(handle, pcmIn);
    this._handlePcmOut.set(handle, pcmOut);
    this._handleFv.set(handle, fv);
    return handle;
  }

  destroy(handle: number): void {
    const m = this._m;
    for (const map of [this._handlePcmIn, this._handlePcmOut, this._handleFv]) {
      const address = map.get(handle);
      if (address !== undefined) {
        if (m) m._free(address);
        map.delete(handle);
      }
    }
    if (m) this._fn.imbe_destroy(handle);
  }

  encode(handle: number, samples: ArrayLike<number>, out?: Int16Array | number[]): Int16Array | number[] {
    const m = this._m;
    if (!m) return out ?? new Int16Array(WORDS_PER_FRAME);
    const pcm = this._handlePcmIn.get(handle);
    const fv = this._handleFv.get(handle);
    if (pcm === undefined || fv === undefined) {
      console.error('[ImbeVocoder] encode called with unknown handle ' + handle);
      return out ?? new Int16Array(WORDS_PER_FRAME);
    }
    const heap = m.HEAP16;
    const base = pcm >> 1;
    for (let i = 0; i < SAMPLES_PER_FRAME; i++) {
      let v = (samples[i] ?? 0) * ENCODE_SCALE;
      if (v > 32767) v = 32767;
      else if (v < -32768) v = -32768;
      heap[base + i] = Math.trunc(v);
    }
    this._fn.imbe_encode(handle, pcm, fv);
    const result = out ?? new Int16Array(WORDS_PER_FRAME);
    const words = m.HEAP16; // the view may have been replaced by a memory growth
    for (let i = 0; i < WORDS_PER_FRAME; i++) result[i] = words[(fv >> 1) + i];
    return result;
  }

  decode(handle: number, vector: ArrayLike<number>, out?: Float32Array | number[]): Float32Array | number[] {
    const m = this._m;
    if (!m) return out ?? new Float32Array(SAMPLES_PER_FRAME);
    const pcm = this._handlePcmOut.get(handle);
    const fv = this._handleFv.get(handle);
    if (pcm === undefined || fv === undefined) {
      console.error('[ImbeVocoder] decode called with unknown handle ' + handle);
      return out ?? new Float32Array(SAMPLES_PER_FRAME);
    }
    const heap = m.HEAP16;
    for (let i = 0; i < WORDS_PER_FRAME; i++) heap[(fv >> 1) + i] = vector[i] ?? 0;
    this._fn.imbe_decode(handle, fv, pcm);
    const result = out ?? new Float32Array(SAMPLES_PER_FRAME);
    const samples = m.HEAP16;
    for (let i = 0; i < SAMPLES_PER_FRAME; i++) result[i] = samples[(pcm >> 1) + i] * DECODE_SCALE;
    return result;
  }

  dispose(): void {
    const m = this._m;
    if (!m) return;
    for (const map of [this._handlePcmIn, this._handlePcmOut, this._handleFv]) {
      for (const address of map.values()) m._free(address);
      map.clear();
    }
    this._m = null;
  }
}

function defaultWasmUrl(): string {
  const g = globalThis as { GetParentResourceName?: unknown; window?: { __VELLICOR__?: unknown } };
  if (typeof g.GetParentResourceName === 'function') return '/client/dist/imbe_vocoder.wasm';
  if (g.window?.__VELLICOR__ !== undefined) return './imbe_vocoder.wasm';
  return '/radio/imbe_vocoder.wasm';
}

let wasmUrl = defaultWasmUrl();
let shared: ImbeVocoderModule | null = null;
let inFlight: Promise<ImbeVocoderModule> | null = null;

/** Sets the URL of the next load; a loaded module or a load in flight keeps its own. */
export function setImbeWasmUrl(url: string): void {
  wasmUrl = url;
}

/** Turns the generated loader text into its factory, pointed at `url`. */
export function factoryFromGlue(source: string, url: string): ImbeFactory {
  if (source.includes('IMBE_VOCODER_STUB') && !source.includes('async function ImbeVocoder') && !source.includes('function ImbeVocoder')) {
    throw new Error('[ImbeVocoder] ' + GLUE_NAME + ' is still the build stub — the WASM has not been compiled yet.');
  }
  const patched = source
    .replace(/new URL\((["'])imbe_vocoder\.wasm\1,\s*import\.meta\.url\)\.toString\(\)/g, JSON.stringify(url))
    .replace(/new URL\((["'])imbe_vocoder\.wasm\1,\s*import\.meta\.url\)\.href/g, JSON.stringify(url))
    .replace(/import\.meta\.url/g, '""')
    .replace(/^\s*export\s+default\s+ImbeVocoder\s*;?\s*$/m, '');
  const factory = new Function(patched + '\nreturn typeof ImbeVocoder === "undefined" ? undefined : ImbeVocoder;')() as unknown;
  if (typeof factory !== 'function') {
    throw new Error('[ImbeVocoder] ImbeVocoder factory not found after evaluating patched glue.');
  }
  return factory as ImbeFactory;
}

async function loadOnce(url: string): Promise<ImbeVocoderModule> {
  const bytes = await fetchWithinTimeLimit(url, (response) => {
    if (!response.ok) throw new Error('[ImbeVocoder] Failed to fetch ' + url + ': ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  });
  await checkVocoderModule(bytes, url);
  const factory = factoryFromGlue(glueSource, url);
  const module = await factory({
    wasmBinary: bytes,
    locateFile: (name: string) => (name.endsWith('.wasm') ? url : name),
  });
  const bridge = new ImbeVocoderModule(module);
  console.log('[ImbeVocoder] WASM loaded and ready');
  return bridge;
}

/** The shared bridge; every caller waits on one load, and a failed load is retried by the next call. */
export function loadImbeVocoder(): Promise<ImbeVocoderModule> {
  if (shared) return Promise.resolve(shared);
  if (inFlight) return inFlight;
  inFlight = loadOnce(wasmUrl).then(
    (bridge) => {
      shared = bridge;
      inFlight = null;
      return bridge;
    },
    (error: unknown) => {
      inFlight = null;
      throw error;
    },
  );
  return inFlight;
}
