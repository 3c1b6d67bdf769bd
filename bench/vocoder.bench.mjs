// Encode and decode speed of the vocoder WebAssembly module in Node, measured
// like the native bench: a fresh instance per pass, the whole test speech,
// CPU time of this process, best of 10 passes.
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtLoaderFile, builtModuleFile, builtVocoderDir, importBuiltLoader } from '../console/audio/vocoder/builtLoader.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const buildDir = process.env.VP_BUILD_DIR ?? path.join(repoRoot, process.argv[2] ?? 'build');
const wasmDir = builtVocoderDir(buildDir);
const speechPath = path.join(process.env.VP_IMBE_VECTORS_DIR ?? path.join(repoRoot, 'tests/vocoder/vectors'), 'speech.raw');

if (!existsSync(builtModuleFile(buildDir))) {
  console.log(`vocoder wasm bench: no module in ${wasmDir}, skipped`);
  process.exit(0);
}

const factory = await importBuiltLoader(builtLoaderFile(buildDir));
const m = await factory({ wasmBinary: readFileSync(builtModuleFile(buildDir)) });
const raw = readFileSync(speechPath);
const frames = Math.floor(raw.length / 320);
const speech = new Int16Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + frames * 320));

const pcm = m._malloc(320);
const out = m._malloc(320);
const vectors = m._malloc(16 * frames);

function cpuSeconds() {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1e6;
}

let bestEncode = Infinity;
let bestDecode = Infinity;
for (let pass = 0; pass < 10; pass++) {
  let h = m._imbe_create();
  let t0 = cpuSeconds();
  for (let f = 0; f < frames; f++) {
    m.HEAP16.set(speech.subarray(160 * f, 160 * f + 160), pcm >> 1);
    m._imbe_encode(h, pcm, vectors + 16 * f);
  }
  bestEncode = Math.min(bestEncode, cpuSeconds() - t0);
  m._imbe_destroy(h);

  h = m._imbe_create();
  t0 = cpuSeconds();
  for (let f = 0; f < frames; f++) m._imbe_decode(h, vectors + 16 * f, out);
  bestDecode = Math.min(bestDecode, cpuSeconds() - t0);
  m._imbe_destroy(h);
}

function report(what, seconds) {
  const fps = frames / seconds;
  console.log(`wasm   ${what.padEnd(7)} ${fps.toFixed(0).padStart(8)} frames/s  ${(1e6 / fps).toFixed(1).padStart(7)} us/frame  x${(fps * 0.02).toFixed(0)} real time`);
}
console.log(`${frames} frames of speech.raw, best of 10 (Node ${process.version})`);
report('encode', bestEncode);
report('decode', bestDecode);
