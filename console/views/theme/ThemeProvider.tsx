// Applies the chosen theme to the root element and remembers it in local storage.
import { createContext, createEffect, createSignal, on, onCleanup, onMount, untrack, useContext, type JSX } from 'solid-js';
import type { ThemeConfig, ThemeRecord } from './themes';

export interface ThemeContextValue {
  theme: () => string;
  setTheme: (id: string) => void;
  themes: ThemeRecord[];
  currentTheme: () => ThemeRecord | undefined;
  mounted: () => boolean;
}

const ThemeContext = createContext<ThemeContextValue>();
const overrideId = 'theme-vars-override';

/** Variable names are written with a leading "--", so base and derived spellings meet. */
function asCustomProperty(name: string): string {
  return name.startsWith('--') ? name : '--' + name;
}

function collectVars(list: ThemeRecord[], theme: ThemeRecord, seen: Set<string>): Record<string, string> {
  if (seen.has(theme.id)) {
    console.warn('Circular theme dependency detected: ' + theme.id);
    return {};
  }
  seen.add(theme.id);
  const base = theme.extends ? list.find((t) => t.id === theme.extends) : undefined;
  const vars = base ? collectVars(list, base, seen) : {};
  for (const [name, value] of Object.entries(theme.cssVars ?? {})) vars[asCustomProperty(name)] = value;
  if (theme.font) vars['--font-sans'] = theme.font;
  if (theme.fontSize) vars['font-size'] = theme.fontSize;
  return vars;
}

function extendsChain(list: ThemeRecord[], theme: ThemeRecord): string[] {
  const chain: string[] = [];
  const seen = new Set<string>();
  let t: ThemeRecord | undefined = theme;
  while (t && !seen.has(t.id)) {
    seen.add(t.id);
    chain.unshift(t.id);
    t = t.extends ? list.find((x) => x.id === t!.extends) : undefined;
  }
  return chain.filter((id) => id !== 'base');
}

export function ThemeProvider(props: { config: ThemeConfig; children: JSX.Element }) {
  // The provider is configured once, when the console starts.
  const config = untrack(() => props.config);
  const list = config.themes ?? [];
  const storageKey = config.storageKey ?? 'theme';
  const attribute = config.attribute ?? 'class';
  const syncAcrossTabs = config.syncAcrossTabs ?? true;
  const [theme, setCurrent] = createSignal(config.defaultTheme ?? list[0]?.id ?? '');
  const [mounted, setMounted] = createSignal(false);

  const apply = (id: string) => {
    const record = list.find((t) => t.id === id);
    if (!record) return;
    const root = document.documentElement;
    if (attribute === 'class') {
      for (const t of list) root.classList.remove(t.id);
      for (const cls of extendsChain(list, record)) root.classList.add(cls);
    } else {
      root.setAttribute('data-theme', id);
    }
    document.getElementById(overrideId)?.remove();
    const vars = collectVars(list, record, new Set());
    const entries = Object.entries(vars);
    if (entries.length === 0) return;
    const style = document.createElement('style');
    style.id = overrideId;
    const rootVars = entries
      .filter(([name]) => name !== 'font-size')
      .map(([name, value]) => `${name}: ${value};`)
      .join(' ');
    style.textContent = `:root { ${rootVars} }` + (vars['font-size'] ? ` html { font-size: ${vars['font-size']}; }` : '');
    document.head.appendChild(style);
  };

  const setTheme = (id: string) => {
    if (!list.some((t) => t.id === id)) {
      console.warn(`Theme "${id}" not found in available themes`);
      return;
    }
    setCurrent(id);
    try {
      localStorage.setItem(storageKey, id);
    } catch (err) {
      console.warn('Could not remember the theme:', err);
    }
  };

  onMount(() => {
    let stored: string | null = null;
    try {
      stored = localStorage.getItem(storageKey);
    } catch (err) {
      console.warn('Could not read the remembered theme; the default theme is used:', err);
    }
    if (stored !== null && list.some((t) => t.id === stored)) setCurrent(stored);
    apply(theme());
    setMounted(true);
    if (syncAcrossTabs) {
      const onStorage = (e: StorageEvent) => {
        if (e.key === storageKey && e.newValue) setCurrent(e.newValue);
      };
      window.addEventListener('storage', onStorage);
      onCleanup(() => window.removeEventListener('storage', onStorage));
    }
  });
  createEffect(on(theme, (id) => mounted() && apply(id), { defer: true }));

  const value: ThemeContextValue = {
    theme,
    setTheme,
    themes: list,
    currentTheme: () => list.find((t) => t.id === theme()),
    mounted,
  };
  return <ThemeContext.Provider value={value}>{props.children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const context = useContext(ThemeContext);
  if (!context) throw new Error('useTheme must be used within a ThemeProvider');
  return context;
}
