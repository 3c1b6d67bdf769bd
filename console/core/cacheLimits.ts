// Writers of the two caches that keep them bounded while no status answer prunes them (a server
// whose status keeps failing while its events name ever new frequencies and players).
import type { ChannelStateEntry, PlayerInfo } from './records';
import { channelStateCache, dispatchState, playerInfoCache } from './state';

/** Entries of frequencies that are no channel's own: trunked ranges, unknown frequencies, any before the board is known. */
export const maxUnboardedFrequencies = 256;
export const maxCachedPlayers = 5000;

function channelFrequencies(): Set<string> {
  const keys = new Set<string>();
  for (const zone of dispatchState.zones) for (const channel of zone.channels) keys.add(channel.frequency);
  return keys;
}

/** Caches a frequency's entry; beyond the ceiling the oldest entry of a frequency that is no channel's own goes. */
export function cacheChannelState(key: string, entry: ChannelStateEntry): void {
  const known = channelStateCache.has(key);
  channelStateCache.set(key, entry);
  if (known) return;
  const own = channelFrequencies();
  let unboarded = 0;
  for (const cached of channelStateCache.keys()) if (!own.has(cached)) unboarded += 1;
  if (unboarded <= maxUnboardedFrequencies) return;
  for (const cached of channelStateCache.keys()) {
    if (own.has(cached)) continue;
    channelStateCache.delete(cached);
    return;
  }
}

/** Caches a player; beyond the ceiling the player cached longest ago is forgotten. */
export function cachePlayer(id: number, player: PlayerInfo): void {
  playerInfoCache.delete(id);
  playerInfoCache.set(id, player);
  if (playerInfoCache.size <= maxCachedPlayers) return;
  const oldest = playerInfoCache.keys().next();
  if (!oldest.done) playerInfoCache.delete(oldest.value);
}
