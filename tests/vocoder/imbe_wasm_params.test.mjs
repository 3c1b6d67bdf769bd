// The decoder's parameter stage compiled to WebAssembly (a test-only build of
// the same sources) against the shared vectors: L, K, voicing, status and
// log2 amplitudes of every frame.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildDir, readFrameVectors, vectorsDir } from './wasmModule.mjs';

const probeDir = path.join(buildDir, 'tests/vocoder-wasm');
const skip = existsSync(path.join(probeDir, 'params_probe.wasm')) ? false : `no probe module in ${probeDir}`;
const SETS = ['zero', 'L9_voiced', 'L9_unvoiced', 'L56_voiced', 'L56_unvoiced', 'L56_maxgain_voiced', 'L_sweep_random', 'special_b0', 'speech'];
const STATUS = ['ok', 'repeat', 'silence', 'mute'];

describe('parameter stage in WebAssembly', { skip }, () => {
  for (const set of SETS) {
    test(set, async () => {
      const { default: factory } = await import(pathToFileURL(path.join(probeDir, 'params_probe.mjs')).href);
      const m = await factory({ wasmBinary: readFileSync(path.join(probeDir, 'params_probe.wasm')) });
      const expected = JSON.parse(readFileSync(path.join(vectorsDir, `${set}.expected.json`), 'utf8')).frames;
      const reference = JSON.parse(readFileSync(path.join(vectorsDir, `${set}.params.json`), 'utf8')).frames;
      const frames = readFrameVectors(`${set}.fv`);
      const words = m._malloc(16);
      const out = m._malloc(4 * 128);
      m._probe_reset();
      frames.forEach((v, f) => {
        m.HEAP16.set(v, words >> 1);
        m._probe_decode_params(words, out);
        const o = m.HEAPF32.subarray(out >> 2, (out >> 2) + 128);
        const status = STATUS[o[0]];
        const want = expected[f].status;
        const b0 = ((v[0] >> 6) & 63) * 4 + ((v[7] >> 1) & 3);
        if (status === 'silence' && b0 >= 216 && b0 <= 219) assert.ok(want === 'repeat' || want === 'mute', `frame ${f}`);
        else assert.equal(status, want, `frame ${f}`);
        if (want !== 'ok') return;
        const L = o[1];
        assert.equal(L, expected[f].L, `frame ${f}`);
        assert.equal(o[2], expected[f].K, `frame ${f}`);
        for (let l = 1; l <= L; l++) {
          assert.equal(o[3 + l] === 1 ? '1' : '0', reference[f].vuv[l - 1], `frame ${f} voicing ${l}`);
          const d = Math.abs(o[3 + L + l] - expected[f].log2M[l - 1]);
          assert.ok(d < 1e-4, `frame ${f} l ${l}: ${o[3 + L + l]} vs ${expected[f].log2M[l - 1]}`);
        }
      });
    });
  }
});
