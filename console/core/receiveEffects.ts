// The sounds around a followed talker: the player's siren and helicopter, the analog transmission
// noise, and the server's lists of who has a siren or a helicopter; the start and end of following
// a talker.
import { classifyFrequency } from './channelHelpers';
import { playEngineTone, soundStartAllowed, withEngine } from './engineCalls';
import { ports } from './ports';
import { core, dispatchState } from './state';

export function startPlayerEffects(playerId: string): void {
  if (!core.playTransmissionEffects) return;
  const engine = ports.audio.existing();
  if (!engine) return;
  const siren = core.sirenList.get(playerId);
  if (siren !== undefined) engine.startSirenForPlayer(playerId, typeof siren === 'string' ? siren : undefined);
  if (core.heliList.has(playerId)) engine.startHeliForPlayer(playerId);
}

export function stopPlayerEffects(playerId: string): void {
  const engine = ports.audio.existing();
  if (!engine) return;
  engine.stopSirenForPlayer(playerId);
  engine.stopHeliForPlayer(playerId);
}

/** The analog transmission noise; the engine is made for it when it does not exist yet. */
export function startReceiveAudio(): void {
  if (!soundStartAllowed()) return;
  void withEngine('Receive audio', (engine) => engine.startTransmissionAudio());
}

export function stopReceiveAudio(): void {
  ports.audio.existing()?.stopTransmissionAudio();
}

/** Entries of a list: an array holds player i+1 at index i; an object is keyed by player id. */
function listedPlayers(value: unknown): Array<[string, unknown]> {
  if (value === null || typeof value !== 'object') return [];
  const entries = Array.isArray(value) ? value.map((v, i): [string, unknown] => [String(i + 1), v]) : Object.entries(value);
  return entries.filter(([, v]) => Boolean(v));
}

/** Players with a siren: the siren's name when the list gives one, else true for the default siren. */
export function readSirenList(value: unknown, into: Map<string, string | true>): void {
  for (const [player, siren] of listedPlayers(value)) into.set(player, typeof siren === 'string' ? siren : true);
}

export function readHeliList(value: unknown, into: Set<string>): void {
  for (const [player] of listedPlayers(value)) into.add(player);
}

/** The console follows this talker from now on: its sounds start. */
export function talkerStarts(serverId: number, key: string): void {
  core.followedTalker = serverId;
  core.followedFrequency = key;
  startPlayerEffects(String(serverId));
  if (core.playTransmissionEffects) playEngineTone('TX_START');
  if (core.analogTransmissionEffects) startReceiveAudio();
}

/** A talker's stop: the follow ends when it was this talker, and its sounds stop. */
export function talkerStops(serverId: number): void {
  if (core.followedTalker === serverId) core.followedTalker = null;
  stopPlayerEffects(String(serverId));
  if (core.playTransmissionEffects) playEngineTone('TX_END');
  if (core.analogTransmissionEffects) stopReceiveAudio();
}

/**
 * Ends the followed reception as its stop would, for a stop that will never be heard: the link
 * went down, the session or server ended, or the frequency is no longer monitored. Without this
 * the busy flag and the follow would stay, and no other talker would be heard again.
 */
export function endReception(): void {
  const followed = core.followedTalker;
  if (followed === null) return;
  if (!dispatchState.pttActive && !dispatchState.channelPttActive) core.mainChannelBusy = false;
  talkerStops(followed);
}

/** After a change of the joined, scanned or patched channels. */
export function endReceptionIfUnmonitored(): void {
  if (core.followedTalker === null) return;
  const { isMain, isScanned } = classifyFrequency(core.followedFrequency);
  if (!isMain && !isScanned) endReception();
}
