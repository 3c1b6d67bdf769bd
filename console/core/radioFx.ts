// Radio-effects settings from the configuration or a live update: straight to the engine when
// it exists, else held for its creation; a P25 server also switches the voice path.
import { ports } from './ports';
import { core } from './state';

export function applyRadioFx(fx: Record<string, unknown>): void {
  const engine = ports.audio.existing();
  if (engine?.setRadioFxConfig) engine.setRadioFxConfig(fx);
  else core.pendingRadioFx = fx;
  if (fx.p25Enabled === true) void enableP25Voice();
}

// The audio engine's P25 extension (vocoder URL, patching the engine) comes with the P25 voice path.
export async function enableP25Voice(): Promise<void> {
  console.info('[dispatch] Server asks for the P25 voice path; it is not built yet');
}
