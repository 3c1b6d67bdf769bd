import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImbeWasmModule } from './imbeVocoder';

type Api = typeof import('./imbeVocoder');

async function freshApi(): Promise<Api> {
  vi.resetModules();
  return import('./imbeVocoder');
}

// A stand-in module: encode copies the first 8 PCM words to the vector, decode
// copies the 8 words to the first PCM samples, so the bridge's scaling shows.
function fakeModule(opts: { mallocFailsAt?: number; createResult?: number } = {}) {
  const heap = new Int16Array(8192);
  let next = 64;
  let calls = 0;
  const freed: number[] = [];
  const destroyed: number[] = [];
  const module: ImbeWasmModule = {
    HEAP16: heap,
    cwrap: (name: string) => {
      switch (name) {
        case 'imbe_version': return () => 'fake';
        case 'imbe_create': return () => opts.createResult ?? 0;
        case 'imbe_destroy': return (h: number) => { destroyed.push(h); };
        case 'imbe_encode': return (_h: number, pcm: number, fv: number) => { for (let i = 0; i < 8; i++) heap[(fv >> 1) + i] = heap[(pcm >> 1) + i]; };
        case 'imbe_decode': return (_h: number, fv: number, pcm: number) => { for (let i = 0; i < 160; i++) heap[(pcm >> 1) + i] = i < 8 ? heap[(fv >> 1) + i] : 0; };
        default: throw new Error('unexpected export ' + name);
      }
    },
    _malloc: (size: number) => {
      calls += 1;
      if (calls === opts.mallocFailsAt) return 0;
      const at = next;
      next += size;
      return at;
    },
    _free: (address: number) => { freed.push(address); },
    _imbe_sizeof_pcm: () => 320,
    _imbe_sizeof_frame_vector: () => 16,
  };
  return { module, freed, destroyed };
}

describe('ImbeVocoderModule scaling', () => {
  it.each([
    [1.0, 13106],
    [-1.0, -13106],
    [3.0, 32767],
    [-3.0, -32768],
    [0.00005, 0],
    [-0.00005, 0],
  ])('encodes sample %f as word %i', async (sample, word) => {
    const { ImbeVocoderModule } = await freshApi();
    const bridge = new ImbeVocoderModule(fakeModule().module);
    const h = bridge.create();
    const samples = new Float32Array(160).fill(sample);
    expect(Array.from(bridge.encode(h, samples))).toEqual(new Array(8).fill(word));
  });

  it.each([
    [32767, 1.0],
    [-32768, -32768 / 32767],
    [0, 0],
  ])('decodes word %i as sample %f', async (word, sample) => {
    const { ImbeVocoderModule } = await freshApi();
    const bridge = new ImbeVocoderModule(fakeModule().module);
    const h = bridge.create();
    const out = bridge.decode(h, new Array(8).fill(word));
    expect(out.length).toBe(160);
    expect(out[0]).toBeCloseTo(sample, 6);
  });

  it('writes into a given output array', async () => {
    const { ImbeVocoderModule } = await freshApi();
    const bridge = new ImbeVocoderModule(fakeModule().module);
    const h = bridge.create();
    const out = new Int16Array(8);
    expect(bridge.encode(h, new Float32Array(160).fill(1), out)).toBe(out);
  });
});

describe('ImbeVocoderModule handles', () => {
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(() => { errors = vi.spyOn(console, 'error').mockImplementation(() => {}); });
  afterEach(() => errors.mockRestore());

  it('answers unknown handles with zeros and an error line', async () => {
    const { ImbeVocoderModule } = await freshApi();
    const bridge = new ImbeVocoderModule(fakeModule().module);
    expect(Array.from(bridge.encode(7, new Float32Array(160).fill(1)))).toEqual(new Array(8).fill(0));
    expect(errors).toHaveBeenCalledWith('[ImbeVocoder] encode called with unknown handle 7');
    const out = [1, 2, 3];
    expect(bridge.decode(7, [1, 2, 3, 4, 5, 6, 7, 8], out)).toBe(out);
    expect(out).toEqual([1, 2, 3]);
    expect(errors).toHaveBeenCalledWith('[ImbeVocoder] decode called with unknown handle 7');
  });

  it('gives a handle back when its buffers cannot be allocated', async () => {
    const { ImbeVocoderModule } = await freshApi();
    const fake = fakeModule({ mallocFailsAt: 3, createResult: 4 });
    const bridge = new ImbeVocoderModule(fake.module);
    expect(bridge.create()).toBe(-1);
    expect(fake.freed.length).toBe(2);
    expect(fake.destroyed).toEqual([4]);
    expect(errors).toHaveBeenCalledWith('[ImbeVocoder] WASM heap allocation failed for per-handle scratch buffers');
  });

  it('passes the module result through when no slot is free', async () => {
    const { ImbeVocoderModule } = await freshApi();
    const bridge = new ImbeVocoderModule(fakeModule({ createResult: -1 }).module);
    expect(bridge.create()).toBe(-1);
  });

  it('frees buffers on destroy and dispose, and is inert afterwards', async () => {
    const { ImbeVocoderModule } = await freshApi();
    const fake = fakeModule();
    const bridge = new ImbeVocoderModule(fake.module);
    const h = bridge.create();
    bridge.destroy(h);
    expect(fake.freed.length).toBe(3);
    expect(fake.destroyed).toEqual([h]);
    bridge.create();
    bridge.dispose();
    expect(fake.freed.length).toBe(6);
    expect(bridge.create()).toBe(-1);
    expect(Array.from(bridge.encode(0, new Float32Array(160)))).toEqual(new Array(8).fill(0));
  });
});

describe('loader text', () => {
  it('refuses the build stub', async () => {
    const { factoryFromGlue } = await freshApi();
    expect(() => factoryFromGlue('// IMBE_VOCODER_STUB', '/x.wasm')).toThrow(
      '[ImbeVocoder] imbe_vocoder_glue is still the build stub — the WASM has not been compiled yet.',
    );
  });

  it('reports a text without the factory', async () => {
    const { factoryFromGlue } = await freshApi();
    expect(() => factoryFromGlue('var Other = 1;', '/x.wasm')).toThrow(
      '[ImbeVocoder] ImbeVocoder factory not found after evaluating patched glue.',
    );
  });
});

// Under jsdom the module's own address is not a file: URL, so the default is found from the repository root.
const buildDir = process.env.VP_BUILD_DIR ?? path.join(process.cwd(), 'build');
const wasmPath = `${buildDir}/console/audio/vocoder/wasm/imbe_vocoder.wasm`;
const wasmBytes = existsSync(wasmPath) ? readFileSync(wasmPath) : null;

describe.skipIf(!wasmBytes)('loadImbeVocoder with the built module', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  let logs: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    logs = vi.spyOn(console, 'log').mockImplementation(() => {});
    fetchMock = vi.fn(async (url: string) => {
      if (url.includes('missing')) return new Response('no', { status: 404, statusText: 'Not Found' });
      return new Response(new Uint8Array(wasmBytes!), { status: 200 });
    });
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    logs.mockRestore();
  });

  it('shares one fetch between two callers', async () => {
    const api = await freshApi();
    api.setImbeWasmUrl('/ok/imbe_vocoder.wasm');
    const [a, b] = await Promise.all([api.loadImbeVocoder(), api.loadImbeVocoder()]);
    expect(a).toBe(b);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(a._fn.imbe_version()).toBe('imbe_vocoder 1.0 (op25/gr-op25_repeater) WASM build');
    expect(logs).toHaveBeenCalledWith('[ImbeVocoder] WASM loaded and ready');
    // A round trip through the real codec.
    const h = a.create();
    expect(h).toBeGreaterThanOrEqual(0);
    const tone = new Float32Array(160).map((_, i) => 0.5 * Math.sin((2 * Math.PI * 200 * i) / 8000));
    const words = a.encode(h, tone);
    expect(a.decode(h, words).length).toBe(160);
    a.destroy(h);
    // Loaded: a new URL changes nothing.
    api.setImbeWasmUrl('/missing/imbe_vocoder.wasm');
    expect(await api.loadImbeVocoder()).toBe(a);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('retries after a failed fetch, at the URL set since', async () => {
    const api = await freshApi();
    api.setImbeWasmUrl('/missing/imbe_vocoder.wasm');
    const first = api.loadImbeVocoder();
    const second = api.loadImbeVocoder();
    const text = '[ImbeVocoder] Failed to fetch /missing/imbe_vocoder.wasm: 404 Not Found';
    await expect(first).rejects.toThrow(text);
    await expect(second).rejects.toThrow(text);
    api.setImbeWasmUrl('/ok/imbe_vocoder.wasm');
    const bridge = await api.loadImbeVocoder();
    expect(bridge).toBeTruthy();
    expect(fetchMock.mock.calls.map((c) => c[0])).toEqual(['/missing/imbe_vocoder.wasm', '/ok/imbe_vocoder.wasm']);
  });
});

describe('default module URL', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (window as { __VELLICOR__?: unknown }).__VELLICOR__;
  });

  it.each([
    ['game client', () => vi.stubGlobal('GetParentResourceName', () => 'radio'), '/client/dist/imbe_vocoder.wasm'],
    ['desktop host', () => { (window as { __VELLICOR__?: unknown }).__VELLICOR__ = {}; }, './imbe_vocoder.wasm'],
    ['plain page', () => {}, '/radio/imbe_vocoder.wasm'],
  ])('in a %s', async (_name, setup, url) => {
    setup();
    const fetchMock = vi.fn(async () => new Response('no', { status: 500, statusText: 'Server Error' }));
    vi.stubGlobal('fetch', fetchMock);
    const api = await freshApi();
    await expect(api.loadImbeVocoder()).rejects.toThrow(`[ImbeVocoder] Failed to fetch ${url}: 500 Server Error`);
    expect(fetchMock.mock.calls.map((c: unknown[]) => c[0])).toEqual([url]);
  });
});

describe('loadImbeVocoder from a server that never answers', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("fails after the core's time limit with a log line, and the next call loads anew", async () => {
    vi.useFakeTimers();
    const { requestTimeLimitMs } = await import('./timedFetch');
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fetchMock = vi.fn((_url: string, init?: RequestInit) => new Promise<Response>((_resolve, reject) => {
      init?.signal?.addEventListener('abort', () => reject(new DOMException('The user aborted a request.', 'AbortError')));
    }));
    vi.stubGlobal('fetch', fetchMock);
    const api = await freshApi();
    api.setImbeWasmUrl('/hung/imbe_vocoder.wasm');
    let outcome: unknown = 'pending';
    const load = api.loadImbeVocoder().catch((err: unknown) => (outcome = err));
    await vi.advanceTimersByTimeAsync(requestTimeLimitMs - 1);
    expect(outcome).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    await load;
    expect(String(outcome)).toContain(`No answer from /hung/imbe_vocoder.wasm within ${requestTimeLimitMs} ms`);
    expect(warnings).toHaveBeenCalledWith(`[audio] No answer from /hung/imbe_vocoder.wasm within ${requestTimeLimitMs} ms`);
    fetchMock.mockImplementation(async () => new Response('no', { status: 404, statusText: 'Not Found' }));
    await expect(api.loadImbeVocoder()).rejects.toThrow('[ImbeVocoder] Failed to fetch /hung/imbe_vocoder.wasm: 404 Not Found');
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
