// The vocoder module and its generated loader live in the build folder, never in the tree. This
// finds them, imports the loader in Node, and gives its text to the console's bundles as the default export of
// "virtual:imbe-vocoder-loader": a Vite plugin for the console and the test pages, an esbuild one
// for the core harness.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repoRoot = fileURLToPath(new URL('../../..', import.meta.url));

export const LOADER_IMPORT = 'virtual:imbe-vocoder-loader';
const RESOLVED_LOADER = '\0' + LOADER_IMPORT;

const defaultBuildDir = () => process.env.VP_BUILD_DIR ?? path.join(repoRoot, 'build');

/** The folder where the build puts the vocoder module and its loader. */
export function builtVocoderDir(buildDir = defaultBuildDir()) {
  return path.join(buildDir, 'console/audio/vocoder/wasm');
}

/** The built vocoder module, "imbe_vocoder.wasm". */
export function builtModuleFile(buildDir = defaultBuildDir()) {
  return path.join(builtVocoderDir(buildDir), 'imbe_vocoder.wasm');
}

/** VP_IMBE_GLUE_FILE (the build sets it for Vite), else the loader in `buildDir`. */
export function builtLoaderFile(buildDir = defaultBuildDir()) {
  return process.env.VP_IMBE_GLUE_FILE || path.join(builtVocoderDir(buildDir), 'imbe_vocoder_glue.js');
}

function notBuilt(file) {
  return `the vocoder module's loader ${file} is not built; build the project (cmake --build build) first`;
}

/** The loader's factory, imported in Node. */
export async function importBuiltLoader(file = builtLoaderFile()) {
  if (!existsSync(file)) throw new Error(notBuilt(file));
  return (await import(pathToFileURL(file).href)).default;
}

/**
 * Builds fail without the loader. The dev server and unit tests get a stub instead, which the
 * console refuses only when it loads the module, so tests that never load it run without a build.
 */
export function viteVocoderLoader() {
  let stubWhenMissing = false;
  return {
    name: 'imbe-vocoder-loader',
    configResolved(config) {
      stubWhenMissing = config.command === 'serve';
    },
    resolveId(id) {
      return id === LOADER_IMPORT ? RESOLVED_LOADER : undefined;
    },
    load(id) {
      if (id !== RESOLVED_LOADER) return undefined;
      const file = builtLoaderFile();
      let text;
      if (existsSync(file)) {
        this.addWatchFile(file);
        text = readFileSync(file, 'utf8');
      } else if (stubWhenMissing) {
        text = `// IMBE_VOCODER_STUB: ${notBuilt(file)}\n`;
      } else {
        this.error(notBuilt(file));
      }
      return `export default ${JSON.stringify(text)};`;
    },
  };
}

export function esbuildVocoderLoader() {
  return {
    name: 'imbe-vocoder-loader',
    setup(build) {
      build.onResolve({ filter: /^virtual:imbe-vocoder-loader$/ }, () => ({ path: builtLoaderFile(), namespace: 'imbe-vocoder-loader' }));
      build.onLoad({ filter: /.*/, namespace: 'imbe-vocoder-loader' }, (args) => {
        if (!existsSync(args.path)) return { errors: [{ text: notBuilt(args.path) }] };
        return { contents: readFileSync(args.path, 'utf8'), loader: 'text', watchFiles: [args.path] };
      });
    },
  };
}
