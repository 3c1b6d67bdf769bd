// The stylesheet's rewrites for the target engine, on small stylesheets shaped like the utility
// compiler's output.
import postcss from 'postcss';
import { describe, expect, test } from 'vitest';
import { targetEngineCss } from './targetEngineCss.mjs';

const rewrite = (css: string) => postcss([targetEngineCss()]).process(css, { from: undefined }).css.replace(/\s+/g, ' ').trim();

const themes = ':root { --accent-raw: #4da6ff; } :root[data-theme="basic"] { --accent-raw: #1e40af; }';

describe('target engine rewrites', () => {
  test.each([
    [
      'an opacity on a theme token is its channels at that alpha, in every theme',
      `${themes} .a { color: color-mix(in oklab, var(--accent-raw) 20%, transparent); }`,
      ':root { --accent-raw: #4da6ff; --accent-raw-rgb: 77 166 255; } :root[data-theme="basic"] { --accent-raw: #1e40af; --accent-raw-rgb: 30 64 175; } .a { color: rgb(var(--accent-raw-rgb) / 20%); }',
    ],
    [
      'a guarded opacity leaves its guard, after its solid fallback',
      `${themes} .a { color: var(--accent-raw); } @supports (color: color-mix(in lab, red, red)) { .a { color: color-mix(in srgb, var(--accent-raw) 50%, transparent); } }`,
      ':root { --accent-raw: #4da6ff; --accent-raw-rgb: 77 166 255; } :root[data-theme="basic"] { --accent-raw: #1e40af; --accent-raw-rgb: 30 64 175; } .a { color: var(--accent-raw); } .a { color: rgb(var(--accent-raw-rgb) / 50%); }',
    ],
    [
      'a guard whose color-mix() stays goes, so every engine shows the fallback',
      '::placeholder { color: currentcolor; } @supports (color: color-mix(in lab, red, red)) { ::placeholder { color: color-mix(in oklab, currentcolor 50%, transparent); } }',
      '::placeholder { color: currentcolor; }',
    ],
    [
      'oklch() and oklab() become the sRGB hex that is painted for them, clipped',
      '.a { color: oklch(63.7% .237 25.331); border-color: oklab(69.6% -.162114 .0511766 / .4); }',
      '.a { color: #fb2c36; border-color: #00bc7d66; }',
    ],
    [
      'the separate transform properties become one transform in their own order',
      '.a { scale: .96; translate: 0 -8px; } .b { rotate: 180deg !important; } .c { translate: var(--x) var(--y); }',
      '.a { transform: translate(0, -8px) scale(.96); } .b { transform: rotate(180deg) !important; } .c { transform: translate(var(--x), var(--y)); }',
    ],
  ])('%s', (_name, input, output) => {
    expect(rewrite(input)).toBe(output);
  });

  test.each([
    ['a token with an opacity that is no hex colour', ':root { --x: red; } .a { color: color-mix(in srgb, var(--x) 5%, transparent); }', /--x .* hex colour/],
    ['a token with an opacity that nothing defines', '.a { color: color-mix(in srgb, var(--y) 5%, transparent); }', /--y .* no rule defines it/],
    ['a rotation about an axis', '.a { rotate: x 45deg; }', /axis/],
  ])('%s is refused with a clear error', (_name, input, message) => {
    expect(() => rewrite(input)).toThrow(message);
  });
});
