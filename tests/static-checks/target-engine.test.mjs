// The static checks refuse what the target engine (package.json "browserslist") lacks: stylelint on
// a stylesheet, eslint-plugin-compat on console code. Each planted case must fail; the clean
// stylesheet and script, written the way the console writes them for the target, must pass.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import stylelint from 'stylelint';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

async function stylesheetProblems(code) {
  const { results } = await stylelint.lint({
    code,
    codeFilename: path.join(repo, 'build/dist/assets/planted.css'),
    configFile: path.join(repo, 'stylelint.config.mjs'),
  });
  return results[0].warnings.map((w) => w.text);
}

// The text stands in for one of the console's own files, so the console's lint settings apply. A
// CI machine (CI=true) would otherwise put the typed parser in its one-run mode, which parses that
// file from disk and never sees the text.
const ownText = {
  files: ['**/*.ts'],
  languageOptions: { parserOptions: { disallowAutomaticSingleRunInference: true } },
};

async function scriptProblems(code) {
  const eslint = new ESLint({ cwd: repo, overrideConfig: ownText });
  const [result] = await eslint.lintText(code, { filePath: path.join(repo, 'console/views/cn.ts') });
  const fatal = result.messages.filter((m) => m.fatal);
  assert.deepEqual(fatal, [], 'the planted script must parse');
  return result.messages.filter((m) => m.ruleId === 'compat/compat').map((m) => m.message);
}

test('the stylesheet check refuses each feature the target engine lacks', async () => {
  const planted = [
    ['oklch()', 'a { color: oklch(70% 0.1 250); }', /oklch/],
    ['color-mix()', 'a { background: color-mix(in oklab, var(--x) 20%, transparent); }', /color-mix/],
    ['translate', 'a { translate: 0 4px; }', /"translate"/],
    ['rotate in a layer', '@layer utilities { a { rotate: 180deg; } }', /"rotate"/],
    ['scale in keyframes', '@keyframes grow { from { scale: 0.9; } }', /"scale"/],
    ['@container', '@container (min-width: 1px) { a { color: red; } }', /container/],
  ];
  for (const [name, code, expected] of planted) {
    const problems = await stylesheetProblems(code);
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${JSON.stringify(problems)}`);
  }
});

test('the stylesheet check passes what the target engine computes', async () => {
  const clean = `
:root { --accent: #4da6ff; --accent-rgb: 77 166 255; }
@layer utilities {
  .tint { background-color: rgb(var(--accent-rgb) / 20%); border-color: #fb2c3626; }
  .thumb { transform: translate(1.25rem, 0) rotate(180deg) scale(0.95); }
}
@keyframes grow { from { opacity: 0; transform: scale(0.9); } }
@supports (scrollbar-width: thin) { * { scrollbar-width: thin; scrollbar-color: var(--accent) transparent; } }
`;
  assert.deepEqual(await stylesheetProblems(clean), []);
});

test('the script check refuses an API newer than the target engine and passes one it has', async () => {
  const problems = await scriptProblems('export const sorted = [3, 1].toSorted();\n');
  assert.ok(problems.some((p) => /toSorted/.test(p)), JSON.stringify(problems));
  assert.deepEqual(await scriptProblems('export const copy = structuredClone({ a: 1 });\n'), []);
});
