import type { Plugin as EsbuildPlugin } from 'esbuild';
import type { Plugin } from 'vite';

export const LOADER_IMPORT: 'virtual:imbe-vocoder-loader';
export function builtVocoderDir(buildDir?: string): string;
export function builtModuleFile(buildDir?: string): string;
export function builtLoaderFile(buildDir?: string): string;
export function importBuiltLoader(file?: string): Promise<(settings: Record<string, unknown>) => Promise<unknown>>;
export function viteVocoderLoader(): Plugin;
export function esbuildVocoderLoader(): EsbuildPlugin;
