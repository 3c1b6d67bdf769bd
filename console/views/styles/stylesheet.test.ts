// Builds the console stylesheet with the utility compiler, as the page build does, and checks what
// chosen utilities turn into.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { compile } from 'tailwindcss';
import { beforeAll, describe, expect, test } from 'vitest';

const stylesDir = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

async function loadStylesheet(id: string, base: string) {
  const file = id === 'tailwindcss' ? require.resolve('tailwindcss/index.css') : path.resolve(base, id);
  return { path: file, base: path.dirname(file), content: await readFile(file, 'utf8') };
}

let build: (candidates: string[]) => string;

beforeAll(async () => {
  const source = await readFile(path.join(stylesDir, 'console.css'), 'utf8');
  const compiler = await compile(source, { base: stylesDir, loadStylesheet });
  build = (candidates) => compiler.build(candidates);
});

const squash = (css: string) => css.replace(/\s+/g, ' ');

describe('console stylesheet', () => {
  test('dark: never follows the desktop colour scheme, only a "dark" class', () => {
    const css = squash(build(['dark:bg-red-500', 'dark:text-white']));
    expect(css).not.toMatch(/prefers-color-scheme/);
    expect(css).toMatch(/:where\(\.dark, \.dark \*\)/);
  });

  test.each([
    ['bg-primary', 'background-color: var(--primary)'],
    ['text-muted-foreground', 'color: var(--muted-foreground)'],
    ['border-input', 'border-color: var(--input)'],
    ['ring-ring', 'var(--ring)'],
    ['bg-primary/90', 'color-mix(in oklab, var(--primary) 90%, transparent)'],
    ['animate-dialog-in', '--animate-dialog-in: dialog-panel 0.3s cubic-bezier(0.16, 1, 0.3, 1)'],
    ['animate-dialog-out', '--animate-dialog-out: dialog-panel 0.3s cubic-bezier(0.16, 1, 0.3, 1) reverse forwards'],
    ['animate-backdrop-in', '--animate-backdrop-in: backdrop-fade 0.2s ease-out'],
    ['animate-popover-in', '--animate-popover-in: popover-panel 0.2s ease-in-out'],
    ['animate-list-in', '--animate-list-in: select-list 0.2s cubic-bezier(0.16, 1, 0.3, 1)'],
  ])('%s follows the theme tokens and timings', (candidate, declaration) => {
    expect(squash(build([candidate]))).toContain(declaration);
  });

  test.each([
    ['animate-dialog-in', 'dialog-panel'],
    ['animate-list-in', 'select-list'],
  ])('%s brings its keyframes', (candidate, keyframes) => {
    expect(squash(build([candidate]))).toContain(`@keyframes ${keyframes}`);
  });
});
