// The sounds around a followed talker: the player's siren and helicopter, the analog transmission
// noise, and the server's lists of who has a siren or a helicopter.
import { soundStartAllowed, withEngine } from './engineCalls';
import { ports } from './ports';
import { core } from './state';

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
