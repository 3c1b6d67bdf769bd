#!/usr/bin/env node
// Lists the import circles among the console's modules, type imports counted, and fails when
// any circle holds a module of the folders named on the command line:
//   node scripts/import-circles.mjs console/audio console/core
// A circle means no module of it can be read or changed without the others.
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const root = path.join(repo, 'console');
const folders = process.argv.slice(2).map((f) => path.resolve(repo, f));
if (folders.length === 0) {
  console.error('usage: import-circles.mjs FOLDER...');
  process.exit(2);
}

const sourceFile = /\.(ts|tsx|mts)$/;
function listModules(dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules') continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) listModules(full, out);
    else if (sourceFile.test(entry.name) && !entry.name.endsWith('.d.ts')) out.push(full);
  }
  return out;
}

const candidates = ['', '.ts', '.tsx', '.mts', '/index.ts', '/index.tsx'];
function resolve(from, specifier) {
  if (!specifier.startsWith('.')) return undefined;
  const base = path.resolve(path.dirname(from), specifier.replace(/\.js$/, ''));
  for (const ending of candidates) {
    const file = base + ending;
    if (fs.existsSync(file) && fs.statSync(file).isFile() && sourceFile.test(file)) return file;
  }
  return undefined;
}

// preProcessFile reports `import type`, `export ... from` and dynamic imports alike.
const modules = listModules(root);
const edges = new Map();
for (const file of modules) {
  const info = ts.preProcessFile(fs.readFileSync(file, 'utf8'), true, true);
  const targets = info.importedFiles.map((i) => resolve(file, i.fileName)).filter(Boolean);
  edges.set(file, [...new Set(targets)]);
}

// Tarjan's strongly connected components; every component of two or more is a circle.
let counter = 0;
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const circles = [];
function visit(v) {
  index.set(v, counter);
  low.set(v, counter);
  counter++;
  stack.push(v);
  onStack.add(v);
  for (const w of edges.get(v) ?? []) {
    if (!index.has(w)) {
      visit(w);
      low.set(v, Math.min(low.get(v), low.get(w)));
    } else if (onStack.has(w)) {
      low.set(v, Math.min(low.get(v), index.get(w)));
    }
  }
  if (low.get(v) === index.get(v)) {
    const component = [];
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      component.push(w);
    } while (w !== v);
    const selfImport = component.length === 1 && (edges.get(v) ?? []).includes(v);
    if (component.length > 1 || selfImport) circles.push(component);
  }
}
for (const file of modules) if (!index.has(file)) visit(file);

const inFolders = (file) => folders.some((f) => file === f || file.startsWith(f + path.sep));
const relevant = circles.filter((c) => c.some(inFolders));
for (const circle of relevant) {
  console.error(`import circle of ${circle.length}: ${circle.map((f) => path.relative(repo, f)).sort().join(', ')}`);
}
if (relevant.length > 0) process.exit(1);
console.log(`no import circle in ${folders.map((f) => path.relative(repo, f)).join(', ')}`);
