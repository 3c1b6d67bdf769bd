export interface ThemeRecord {
  id: string;
  name: string;
  extends?: string;
  cssVars?: Record<string, string>;
  font?: string;
  fontSize?: string;
}

export const themes: ThemeRecord[] = [
  { id: 'dark-minimal', name: 'Dark Minimal' },
  { id: 'dark', name: 'Dark' },
  { id: 'dark-blue', name: 'Dark Blue' },
  { id: 'basic', name: 'Basic' },
  { id: 'basic-dark', name: 'Basic Dark' },
];

export interface ThemeConfig {
  themes?: ThemeRecord[];
  defaultTheme?: string;
  storageKey?: string;
  attribute?: string;
  syncAcrossTabs?: boolean;
}

export const consoleThemeConfig: ThemeConfig = {
  themes,
  defaultTheme: 'dark',
  storageKey: 'dispatch_theme',
  attribute: 'data-theme',
  syncAcrossTabs: false,
};
