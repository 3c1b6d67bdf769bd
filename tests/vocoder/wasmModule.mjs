// Loads the built vocoder module in Node the way the console does: the
// generated loader with the module bytes handed over.
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { builtLoaderFile, builtModuleFile, builtVocoderDir, importBuiltLoader } from '../../console/audio/vocoder/builtLoader.mjs';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
export const buildDir = process.env.VP_BUILD_DIR ?? path.join(repoRoot, 'build');
export const wasmDir = builtVocoderDir(buildDir);
export const vectorsDir = process.env.VP_IMBE_VECTORS_DIR ?? path.join(repoRoot, 'tests/vocoder/vectors');

export function wasmBuilt() {
  return existsSync(builtModuleFile(buildDir)) && existsSync(builtLoaderFile(buildDir));
}

export async function loadModule(settings = {}) {
  const factory = await importBuiltLoader(builtLoaderFile(buildDir));
  const wasmBinary = readFileSync(builtModuleFile(buildDir));
  return factory({ wasmBinary, ...settings });
}

export function readFrameVectors(file) {
  const b = readFileSync(path.join(vectorsDir, file));
  const n = b.readUInt32LE(0);
  const out = [];
  for (let f = 0; f < n; f++) {
    const v = new Int16Array(8);
    for (let w = 0; w < 8; w++) v[w] = b.readInt16LE(4 + 16 * f + 2 * w);
    out.push(v);
  }
  return out;
}

export function readRaw(file) {
  const b = readFileSync(path.join(vectorsDir, file));
  return new Int16Array(b.buffer.slice(b.byteOffset, b.byteOffset + (b.length & ~1)));
}
