// Lint rules for the console and the tests' own code: the recommended sets of ESLint,
// typescript-eslint and the Solid plugin, plus the promise rules that need type information. The
// console's page code may use only what the target engine has (package.json "browserslist").
import js from '@eslint/js';
import compat from 'eslint-plugin-compat';
import solid from 'eslint-plugin-solid/configs/typescript';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// A leading underscore marks a name that is unused on purpose (a parameter kept for its place).
const unusedVars = ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }];

export default tseslint.config(
  {
    ignores: [
      'build/',
      'build-*/',
      'node_modules/',
      'tests/output/',
      'test-results/',
      // Emscripten's own inputs (pre-js and js-library), written in its dialect.
      'console/audio/vocoder/*.js',
      // The host's page scripts belong to the host's own build.
      'config/',
    ],
  },
  js.configs.recommended,
  {
    files: ['**/*.ts', '**/*.tsx', '**/*.mts'],
    extends: [tseslint.configs.recommended],
    languageOptions: {
      parserOptions: { project: './tsconfig.json', tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      '@typescript-eslint/no-floating-promises': 'error',
      // Event handlers in JSX may be async: the actions they await report failures in their results.
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      '@typescript-eslint/no-unused-vars': unusedVars,
    },
  },
  {
    files: ['console/**/*.tsx', 'tests/**/*.tsx', 'bench/**/*.tsx'],
    ...solid,
  },
  {
    files: ['console/**/*.ts', 'console/**/*.tsx'],
    ignores: ['console/**/*.test.ts', 'console/**/*.test.tsx', 'console/views/testing/', 'console/vite.config.ts'],
    ...compat.configs['flat/recommended'],
    settings: { lintAllEsApis: true },
  },
  {
    files: ['tests/e2e/**/*.ts', 'tests/e2e/**/*.mts'],
    rules: {
      // Page-side code reads what init scripts put on the page's window, which has no types.
      '@typescript-eslint/no-explicit-any': 'off',
      // Playwright finds a fixture's dependencies in its first parameter, `{}` when there are none.
      'no-empty-pattern': ['error', { allowObjectPatternsAsParameters: true }],
    },
  },
  {
    // Worklet scripts the console ships as they are, loaded into an audio context's own scope.
    files: ['console/**/*Processor.js'],
    languageOptions: {
      sourceType: 'module',
      globals: globals.audioWorklet,
    },
  },
  {
    // Node scripts: the stand-in server, integration and vocoder tests, benchmarks. Some of them
    // hold functions that run in a page (page.evaluate, init scripts), hence the browser globals.
    files: ['**/*.mjs', 'eslint.config.js'],
    languageOptions: {
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
    rules: {
      'no-unused-vars': unusedVars,
    },
  },
);
