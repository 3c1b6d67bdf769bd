// Checks of the built console stylesheet: it may use only what the target engine has, the
// browserslist entry of package.json (read here, since the stylesheet is checked where it was built).
// doiuse (caniuse data) knows no color-mix() and no translate/rotate/scale properties, so the
// properties, functions and at-rules that MDN's compat data gives as newer than the target are
// refused by stylelint's own disallowed lists as well.
import { createRequire } from 'node:module';
import browserslist from 'browserslist';

const bcd = createRequire(import.meta.url)('@mdn/browser-compat-data');

const browsers = browserslist.loadConfig({ path: import.meta.dirname });
const chromeVersions = browserslist(browsers)
  .filter((entry) => entry.startsWith('chrome '))
  .map((entry) => parseFloat(entry.slice('chrome '.length)));
if (chromeVersions.length === 0) throw new Error(`browserslist ${JSON.stringify(browsers)} names no Chrome version`);
const chrome = Math.min(...chromeVersions);

// Genuinely fine although the data says the target lacks it, one reason each.
const allowed = new Map([
  // Guarded by @supports (scrollbar-width: thin); the target draws the ::-webkit-scrollbar rules instead.
  ['scrollbar-width', 'guarded'],
  ['scrollbar-color', 'guarded'],
  // Only iOS Safari reads it; elsewhere it is ignored, as a long press has no callout there.
  ['-webkit-touch-callout', 'ios only'],
  // Partial: it works only where both axes clip, which the channel card's panic frame sets (overflow: clip).
  ['overflow-clip-margin', 'both axes clip'],
]);

// The first unflagged support entry: the version in which Chrome has the feature, or none.
function chromeHas(compat) {
  const entries = [compat?.support?.chrome ?? { version_added: false }].flat();
  // A prefixed entry counts: stylelint matches the lists against the unprefixed name.
  const entry = entries.find((e) => !e.flags && !e.alternative_name && !e.partial_implementation);
  if (!entry || typeof entry.version_added !== 'string') return false;
  return parseFloat(entry.version_added.replace('≤', '')) <= chrome;
}

function lacking(tree) {
  return Object.entries(tree)
    .filter(([, data]) => data.__compat && data.__compat.status?.deprecated !== true && !chromeHas(data.__compat))
    .map(([name]) => name)
    .filter((name) => !allowed.has(name));
}

// Functions sit at any depth of css.types; their description starts "<code>name()</code>".
function lackingFunctions(tree, found = []) {
  for (const [key, data] of Object.entries(tree)) {
    if (key === '__compat') continue;
    const name = /^<code>([\w-]+)\(\)<\/code>/.exec(data.__compat?.description ?? '')?.[1];
    if (name && !chromeHas(data.__compat)) found.push(name);
    lackingFunctions(data, found);
  }
  return found;
}

const exact = (names) => names.map((name) => new RegExp(`^${name}$`));

export default {
  plugins: ['stylelint-no-unsupported-browser-features'],
  rules: {
    'plugin/no-unsupported-browser-features': [
      true,
      {
        browsers,
        severity: 'error',
        // Partial support names sub-features the console does not use (text-decoration's shorthand
        // with thickness, masks and clip-path beyond basic shapes, text-indent keywords, the focus
        // quirks of display: contents); the unsupported features are still refused.
        ignorePartialSupport: true,
        // ui-monospace and friends stand in font lists with fallbacks after them.
        ignore: ['extended-system-fonts'],
      },
    ],
    'property-disallowed-list': [exact(lacking(bcd.css.properties)), { severity: 'error' }],
    'function-disallowed-list': [exact(lackingFunctions(bcd.css.types)), { severity: 'error' }],
    'at-rule-disallowed-list': [lacking(bcd.css['at-rules']), { severity: 'error' }],
  },
};
