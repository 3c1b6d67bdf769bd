// The vocoder WebAssembly module itself: its exports and imports, the slot
// table and counters, and the codec running inside it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loadModule, readFrameVectors, readRaw, wasmBuilt, wasmDir } from './wasmModule.mjs';

const skip = wasmBuilt() ? false : `no built module in ${wasmDir}`;

const EXPORTS = [
  'imbe_version', 'imbe_create', 'imbe_destroy', 'imbe_encode', 'imbe_decode', 'imbe_codec',
  'imbe_get_freq_flag_count', 'imbe_get_codec_count', 'imbe_reset_diag_counters',
  'imbe_sizeof_pcm', 'imbe_sizeof_frame_vector', 'malloc', 'free',
];

async function fresh() {
  const errors = [];
  const m = await loadModule({ printErr: (t) => errors.push(t) });
  const pcm = m._malloc(320);
  const out = m._malloc(320);
  const fv = m._malloc(16);
  return { m, errors, pcm, out, fv };
}

function harmonicFrame(period, state, heap, at) {
  for (let n = 0; n < 160; n++) {
    let s = 0;
    for (let h = 1; (h * 8000) / period < 3500; h++) s += Math.cos(h * state.phase) / (1 + 0.3 * h);
    heap[(at >> 1) + n] = Math.round(2500 * s);
    state.phase = (state.phase + (2 * Math.PI) / period) % (2 * Math.PI);
  }
}

function energyDb(x) {
  let e = 0;
  for (const v of x) e += v * v;
  return 10 * Math.log10(1 + e / x.length);
}

describe('imbe_vocoder.wasm', { skip }, () => {
  test('exports exactly the interface and imports exactly five functions', () => {
    const mod = new WebAssembly.Module(readFileSync(path.join(wasmDir, 'imbe_vocoder.wasm')));
    const imports = WebAssembly.Module.imports(mod).map((i) => `${i.module}.${i.name}`).sort();
    assert.deepEqual(imports, [
      'env.abort', 'env.emscripten_resize_heap',
      'wasi_snapshot_preview1.fd_close', 'wasi_snapshot_preview1.fd_seek', 'wasi_snapshot_preview1.fd_write',
    ]);
    // Besides the interface: the memory, the initialiser and the stack operations of the loader.
    const runtime = ['memory:memory', '__wasm_call_ctors:function', 'stackSave:function', 'stackRestore:function', 'stackAlloc:function'];
    const exports = WebAssembly.Module.exports(mod).map((e) => `${e.name}:${e.kind}`).sort();
    assert.deepEqual(exports, [...EXPORTS.map((name) => `${name}:function`), ...runtime].sort());
  });

  test('memory starts at 2 MiB and grows to at most 32 MiB', async () => {
    const { m } = await fresh();
    assert.equal(m.HEAP16.buffer.byteLength, 2 * 1024 * 1024);
    assert.ok(m._malloc(8 * 1024 * 1024) > 0, 'grows past the start');
    assert.ok(m.HEAP16.buffer.byteLength > 8 * 1024 * 1024);
    assert.equal(m._malloc(40 * 1024 * 1024), 0, 'never past 32 MiB');
  });

  test('version and sizes', async () => {
    const { m } = await fresh();
    assert.equal(m.cwrap('imbe_version', 'string', [])(), 'imbe_vocoder 1.0 (op25/gr-op25_repeater) WASM build');
    assert.equal(m._imbe_sizeof_pcm(), 320);
    assert.equal(m._imbe_sizeof_frame_vector(), 16);
  });

  test('seventeen creates: handles 0 to 15, then -1 with the error line; a destroyed slot is reused', async () => {
    const { m, errors } = await fresh();
    for (let i = 0; i < 16; i++) assert.equal(m._imbe_create(), i);
    assert.equal(m._imbe_create(), -1);
    assert.deepEqual(errors, ['[imbe_wasm] imbe_create: no free instance slots (max 16)']);
    m._imbe_destroy(3);
    assert.equal(m._imbe_create(), 3);
  });

  test('bad handles and empty slots do nothing', async () => {
    const { m, pcm, out, fv } = await fresh();
    assert.equal(m._imbe_create(), 0);
    for (const handle of [-1, 16, 5]) {
      m._imbe_destroy(handle);
      m.HEAP16.fill(0x5a5a, fv >> 1, (fv >> 1) + 8);
      m._imbe_encode(handle, pcm, fv);
      assert.deepEqual(Array.from(m.HEAP16.subarray(fv >> 1, (fv >> 1) + 8)), new Array(8).fill(0x5a5a));
      m.HEAP16.fill(77, out >> 1, (out >> 1) + 160);
      m._imbe_decode(handle, fv, out);
      m._imbe_codec(handle, pcm, out);
      assert.ok(m.HEAP16.subarray(out >> 1, (out >> 1) + 160).every((s) => s === 77));
    }
    assert.equal(m._imbe_get_codec_count(), 0);
    assert.equal(m._imbe_create(), 1, 'slot 0 was not emptied');
  });

  for (const { newPeriod, newBits, flagged } of [
    { newPeriod: 92.25, newBits: 36, flagged: true },
    { newPeriod: 94.25, newBits: 37, flagged: false },
  ]) {
    test(`frequency flag: 40 -> ${newBits} ${flagged ? 'raises' : 'leaves'} the count`, async () => {
      const { m, pcm, out, fv } = await fresh();
      const h = m._imbe_create();
      const state = { phase: 0 };
      harmonicFrame(100.25, state, m.HEAP16, pcm);
      m._imbe_codec(h, pcm, out);
      assert.equal(m._imbe_get_freq_flag_count(), 0, 'first pass has no previous value');
      for (let i = 0; i < 8; i++) {
        harmonicFrame(100.25, state, m.HEAP16, pcm);
        m._imbe_codec(h, pcm, out);
      }
      // The last frame coded 40: encode the same frame on a probe stream.
      const probe = m._imbe_create();
      const ps = { phase: 0 };
      for (let i = 0; i < 9; i++) {
        harmonicFrame(100.25, ps, m.HEAP16, pcm);
        m._imbe_encode(probe, pcm, fv);
      }
      assert.equal((m.HEAP16[fv >> 1] >> 6) & 63, 40);
      m._imbe_reset_diag_counters();
      if (flagged) state.phase = 0;
      for (let i = 0; i < 8; i++) {
        harmonicFrame(newPeriod, state, m.HEAP16, pcm);
        m._imbe_codec(h, pcm, out);
      }
      assert.equal(m._imbe_get_codec_count(), 8);
      if (flagged) assert.ok(m._imbe_get_freq_flag_count() >= 1);
      else assert.equal(m._imbe_get_freq_flag_count(), 0);
    });
  }

  test('decodes the test speech at the input level', async () => {
    const { m, fv, out } = await fresh();
    const h = m._imbe_create();
    const frames = readFrameVectors('speech.fv');
    const decoded = new Int16Array(frames.length * 160);
    frames.forEach((v, f) => {
      m.HEAP16.set(v, fv >> 1);
      m._imbe_decode(h, fv, out);
      decoded.set(m.HEAP16.subarray(out >> 1, (out >> 1) + 160), 160 * f);
    });
    const input = readRaw('speech.raw');
    assert.ok(Math.abs(energyDb(decoded) - energyDb(input)) < 1.0);
  });

  test('any eight words decode without a trap', async () => {
    const { m, fv, out } = await fresh();
    const h = m._imbe_create();
    let x = 987654321;
    for (let f = 0; f < 2000; f++) {
      for (let w = 0; w < 8; w++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        m.HEAP16[(fv >> 1) + w] = x >>> 16;
      }
      m._imbe_decode(h, fv, out);
    }
  });

  test('an instance that cannot be allocated aborts the module', async () => {
    const errors = [];
    const m = await loadModule({ printErr: (t) => errors.push(t) });
    while (m._malloc(256 * 1024) !== 0) { /* use up the memory */ }
    while (m._malloc(1024) !== 0) { /* and the rest */ }
    assert.throws(() => m._imbe_create(), WebAssembly.RuntimeError);
    assert.ok(errors.some((e) => e.startsWith('Aborted(')), errors.join('\n'));
  });
});
