import type { PluginCreator } from 'postcss';

export declare const targetEngineCss: PluginCreator<void>;
