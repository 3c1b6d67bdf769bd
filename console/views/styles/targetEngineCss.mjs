// PostCSS rewrites of the console stylesheet for the target engine (Chromium 102, the desktop
// host's; package.json "browserslist"). Lightning CSS, the minifier, lowers color-mix() of two
// literal colours. This step does what it cannot do, or does otherwise than a newer engine paints:
// - oklch() and oklab() literals (Tailwind's palette) become hex clipped to sRGB, the colour that
//   Chromium paints for them; Lightning CSS would map them into the gamut instead, a few steps off;
// - color-mix(in srgb|oklab, var(--token) P%, transparent), which every opacity on a theme token
//   becomes: it is the token's own colour at alpha P, so it turns into rgb(var(--token-rgb) / P%),
//   and every hex definition of the token gets its channels "--token-rgb: R G B" beside it;
// - the separate translate, rotate and scale properties (Chromium 104), which turn into transform.

const mixWithTransparent = /color-mix\(\s*in\s+(?:srgb|oklab)\s*,\s*var\(\s*(--[\w-]+)\s*\)\s+([\d.]+%)\s*,\s*transparent\s*\)/g;
const hexColour = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;
// Tailwind guards each opacity with this test and keeps the solid colour outside it.
const colorMixSupports = /^\(\s*color\s*:\s*color-mix\(/;
const separateTransforms = ['translate', 'rotate', 'scale'];

const oklabLiteral = /\bokl(ab|ch)\(([^()]*)\)/g;

function number(text, percentOf) {
  if (text.endsWith('%')) return (parseFloat(text) / 100) * percentOf;
  if (text.endsWith('deg')) return parseFloat(text);
  return parseFloat(text);
}

function hexByte(unit) {
  return Math.round(Math.min(1, Math.max(0, unit)) * 255)
    .toString(16)
    .padStart(2, '0');
}

// OKLab to sRGB, with the matrices of CSS Color 4; out-of-gamut channels are clipped.
function oklabToHex(L, a, b, alpha) {
  const l = (L + 0.3963377773761749 * a + 0.2158037573099136 * b) ** 3;
  const m = (L - 0.1055613458156586 * a - 0.0638541728258133 * b) ** 3;
  const s = (L - 0.0894841775298119 * a - 1.2914855480194092 * b) ** 3;
  const linear = [
    4.0767416360759583 * l - 3.3077115392580629 * m + 0.2309699031821043 * s,
    -1.2684379732850315 * l + 2.6097573492876882 * m - 0.341319376002657 * s,
    -0.0041960761386756 * l - 0.7034186179359362 * m + 1.7076146940746117 * s,
  ];
  const gamma = (x) => (Math.abs(x) <= 0.0031308 ? 12.92 * x : Math.sign(x) * (1.055 * Math.abs(x) ** (1 / 2.4) - 0.055));
  return `#${linear.map((x) => hexByte(gamma(x))).join('')}${alpha < 1 ? hexByte(alpha) : ''}`;
}

function oklabLiteralToHex(whole, kind, args, decl) {
  const [colour, alphaText] = args.split('/');
  const parts = colour.trim().split(/\s+/);
  if (parts.length !== 3 || parts.some((part) => !/^-?[\d.]+(%|deg)?$/.test(part))) {
    throw decl.error(`"${whole}" is no colour this step can turn into hex`);
  }
  const L = number(parts[0], 1);
  const alpha = alphaText === undefined ? 1 : number(alphaText.trim(), 1);
  if (kind === 'ab') return oklabToHex(L, number(parts[1], 0.4), number(parts[2], 0.4), alpha);
  const chroma = number(parts[1], 0.4);
  const hue = (number(parts[2], 1) * Math.PI) / 180;
  return oklabToHex(L, chroma * Math.cos(hue), chroma * Math.sin(hue), alpha);
}

function rewriteOklabLiterals(root) {
  root.walkDecls((decl) => {
    if (!/\bokl(ab|ch)\(/.test(decl.value)) return;
    decl.value = decl.value.replace(oklabLiteral, (whole, kind, args) => oklabLiteralToHex(whole, kind, args, decl));
  });
}

function channelsOf(hex) {
  let digits = hex.slice(1);
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)).join(' ');
}

// Splits a property value at its top-level blanks: "var(--a) calc(1px + 2px)" gives two parts.
function topLevelParts(value) {
  const parts = [];
  let depth = 0;
  let current = '';
  for (const ch of value.trim()) {
    if (ch === '(') depth++;
    if (ch === ')') depth--;
    if (/\s/.test(ch) && depth === 0) {
      if (current) parts.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  if (current) parts.push(current);
  return parts;
}

function transformFunction(decl) {
  const parts = topLevelParts(decl.value);
  if (decl.prop === 'rotate') {
    if (parts.length !== 1) throw decl.error(`rotate "${decl.value}" has an axis; only a plain angle turns into transform`);
    return `rotate(${parts[0]})`;
  }
  if (parts.length === 1 && parts[0] === 'none') return '';
  if (parts.length > 2) throw decl.error(`${decl.prop} "${decl.value}" is three-dimensional; only x and y turn into transform`);
  return `${decl.prop}(${parts.join(', ')})`;
}

function rewriteOpacities(root) {
  const tokensUsed = new Map();
  root.walkDecls((decl) => {
    if (!decl.value.includes('color-mix(')) return;
    decl.value = decl.value.replace(mixWithTransparent, (_whole, token, percent) => {
      if (!tokensUsed.has(token)) tokensUsed.set(token, decl);
      return `rgb(var(${token}-rgb) / ${percent})`;
    });
  });

  // Lift the rules whose guarded opacity is now rgb() out of their guard, after the solid fallback.
  // A guard still holding a color-mix() (of currentcolor) goes: the target never applies it, and
  // without it the newer engines show the same fallback.
  root.walkAtRules('supports', (rule) => {
    if (!colorMixSupports.test(rule.params)) return;
    let mixLeft = false;
    rule.walkDecls((decl) => {
      if (decl.value.includes('color-mix(')) mixLeft = true;
    });
    if (mixLeft) rule.remove();
    else rule.replaceWith(rule.nodes);
  });

  const defined = new Set();
  root.walkDecls((decl) => {
    if (!tokensUsed.has(decl.prop)) return;
    const value = decl.value.trim();
    if (!hexColour.test(value)) {
      throw decl.error(`${decl.prop} is used with an opacity, so it must be a hex colour, not "${value}"`);
    }
    decl.cloneAfter({ prop: `${decl.prop}-rgb`, value: channelsOf(value) });
    defined.add(decl.prop);
  });
  for (const [token, use] of tokensUsed) {
    if (!defined.has(token)) throw use.error(`${token} is used with an opacity but no rule defines it`);
  }
}

function rewriteSeparateTransforms(root) {
  root.walkRules((rule) => {
    const decls = rule.nodes.filter((node) => node.type === 'decl' && separateTransforms.includes(node.prop));
    if (decls.length === 0) return;
    // transform applies translate, rotate and scale in that order, as the separate properties do.
    const ordered = separateTransforms.flatMap((prop) => decls.filter((decl) => decl.prop === prop).slice(-1));
    const functions = ordered.map(transformFunction).filter(Boolean);
    const important = decls.some((decl) => decl.important);
    decls[decls.length - 1].cloneAfter({ prop: 'transform', value: functions.join(' ') || 'none', important });
    for (const decl of decls) decl.remove();
  });
}

export function targetEngineCss() {
  return {
    postcssPlugin: 'target-engine-css',
    OnceExit(root) {
      rewriteOklabLiterals(root);
      rewriteOpacities(root);
      rewriteSeparateTransforms(root);
    },
  };
}
targetEngineCss.postcss = true;
