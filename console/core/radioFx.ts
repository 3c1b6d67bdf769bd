// Radio-effects settings from the configuration or a live update: straight to the engine when
// it exists, else held for its creation; a P25 server also switches the voice path.
import { ports } from './ports';
import { core, dispatchState } from './state';
import { serverAssetUrl } from './wire/http';

/** Where the settings came from: the vocoder module's address follows different rules. */
export type RadioFxSource = 'config' | 'update';

export function applyRadioFx(fx: Record<string, unknown>, source: RadioFxSource): void {
  const engine = ports.audio.existing();
  if (engine) engine.setRadioFxConfig(fx);
  else core.pendingRadioFx = fx;
  if (fx.p25Enabled === true) void enableP25Voice(source);
}

/**
 * After a configuration fetch the vocoder module comes from the dispatch server only in the
 * desktop host with an endpoint (elsewhere its default address serves); after a live update it
 * always comes from the server.
 */
function vocoderUrlFor(source: RadioFxSource): string | undefined {
  if (source === 'update') return serverAssetUrl('radio/imbe_vocoder.wasm');
  return dispatchState.isDesktopApp && dispatchState.desktopEndpoint !== '' ? serverAssetUrl('radio/imbe_vocoder.wasm') : undefined;
}

/** Puts the engine on the P25 voice path; received "imbe" packets wait for it meanwhile. */
export function enableP25Voice(source: RadioFxSource): Promise<void> {
  const patch = patchForP25(source);
  core.p25Patch = patch;
  void patch.finally(() => {
    if (core.p25Patch === patch) core.p25Patch = undefined;
  });
  return patch;
}

async function patchForP25(source: RadioFxSource): Promise<void> {
  try {
    const engine = await ports.audio.ensure();
    await ports.audio.enableP25(engine, vocoderUrlFor(source));
  } catch (err) {
    console.warn('[dispatch] P25 voice path not enabled:', err instanceof Error ? err.message : err);
  }
}
