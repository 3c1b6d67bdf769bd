import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { render } from 'solid-js/web';
import { cn } from '../cn';
import { ThemeProvider, useTheme, type ThemeContextValue } from './ThemeProvider';
import { consoleThemeConfig, type ThemeConfig } from './themes';

let dispose: (() => void) | undefined;

function mount(config: ThemeConfig): ThemeContextValue {
  let context!: ThemeContextValue;
  const Probe = () => {
    context = useTheme();
    return null;
  };
  const root = document.createElement('div');
  document.body.append(root);
  dispose = render(() => <ThemeProvider config={config}>{<Probe />}</ThemeProvider>, root);
  return context;
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.className = '';
});
afterEach(() => {
  dispose?.();
  dispose = undefined;
  vi.restoreAllMocks();
});

describe('ThemeProvider', () => {
  test.each([
    ['nothing stored', null, 'dark'],
    ['a known theme stored', 'basic-dark', 'basic-dark'],
    ['an unknown theme stored', 'neon', 'dark'],
  ])('with %s the root shows the right theme', (_, stored, shown) => {
    if (stored) localStorage.setItem('dispatch_theme', stored);
    const theme = mount(consoleThemeConfig);
    expect(document.documentElement.getAttribute('data-theme')).toBe(shown);
    expect([theme.theme(), theme.mounted(), theme.currentTheme()?.id]).toEqual([shown, true, shown]);
    expect(document.getElementById('theme-vars-override')).toBeNull();
  });

  test('setTheme applies and remembers a theme; an unknown id only warns', () => {
    const theme = mount(consoleThemeConfig);
    theme.setTheme('dark-blue');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark-blue');
    expect(localStorage.getItem('dispatch_theme')).toBe('dark-blue');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    theme.setTheme('neon');
    expect(warn).toHaveBeenCalledWith('Theme "neon" not found in available themes');
    expect([theme.theme(), localStorage.getItem('dispatch_theme')]).toEqual(['dark-blue', 'dark-blue']);
  });

  test('class mode with inherited variables writes the override rule', () => {
    const theme = mount({
      themes: [
        { id: 'base', name: 'Base', cssVars: { accent: 'red' } },
        { id: 'warm', name: 'Warm', extends: 'base', cssVars: { '--accent': 'orange' }, fontSize: '18px' },
      ],
      defaultTheme: 'warm',
    });
    expect(theme.themes).toHaveLength(2);
    expect([...document.documentElement.classList]).toEqual(['warm']);
    expect(document.getElementById('theme-vars-override')?.textContent).toBe(':root { --accent: orange; } html { font-size: 18px; }');
  });

  test('useTheme outside a provider fails', () => {
    expect(() => useTheme()).toThrow('useTheme must be used within a ThemeProvider');
  });
});

describe('cn', () => {
  test.each([
    [['px-2', 'px-4'], 'px-4'],
    [['rounded-md', undefined, false, 'text-sm'], 'rounded-md text-sm'],
    [['bg-[var(--bg-primary)]', 'bg-[var(--bg-hover)]'], 'bg-[var(--bg-hover)]'],
  ])('%o gives %s', (inputs, joined) => {
    expect(cn(...inputs)).toBe(joined);
  });
});
