// What the server reports about other talkers: talking state (with the transmission log and the
// receive arbitration), their voice, the siren and helicopter lists, gunshots and live effect
// settings. A talker on the joined channel (or one patched with it) is always followed; a talker
// on a scanned channel only while the console is free.
import { setFirstUserTransmitting } from '../boardEdits';
import { classifyFrequency } from '../channelHelpers';
import { withEngine } from '../engineCalls';
import { frequencyKey } from '../frequency';
import { ports } from '../ports';
import { applyRadioFx } from '../radioFx';
import { readHeliList, readSirenList, talkerStarts, talkerStops } from '../receiveEffects';
import { core, dispatcherServerId, dispatchState } from '../state';
import { closeTransmissionRecord, openTransmissionRecord } from '../transmissionLog';
import { handOverVoice } from '../voiceHandover';
import type { ConfigUpdatePayload, GunshotPayload, IncomingVoice, TalkingStatePayload } from '../wire/payloads';

export function onTalkingState(event: TalkingStatePayload): void {
  const id = String(event.serverId);
  const own = event.serverId === dispatcherServerId;
  const { isMain, isScanned } = classifyFrequency(event.key);
  setFirstUserTransmitting(id, event.state);
  const crossChannel = own && dispatchState.channelPttActive && event.key === frequencyKey(dispatchState.channelPttFrequency);
  if (dispatchState.settings.transmissionLogEnabled) {
    const now = ports.timers.now();
    if (event.state) openTransmissionRecord(id, event.key, crossChannel, now);
    else closeTransmissionRecord(id, event.key, now);
  }
  if (own) return;
  if (isMain) {
    if (event.state) {
      core.mainChannelBusy = true;
      talkerStarts(event.serverId, event.key);
    } else {
      if (!dispatchState.pttActive) core.mainChannelBusy = false;
      talkerStops(event.serverId);
    }
  } else if (isScanned) {
    if (!event.state) talkerStops(event.serverId);
    else if (!dispatchState.pttActive && !core.mainChannelBusy && core.followedTalker === null) talkerStarts(event.serverId, event.key);
  }
}

export function onVoice(voice: IncomingVoice): void {
  if (voice.data === '' || voice.serverId === dispatcherServerId) return;
  const { isMain, isScanned } = classifyFrequency(voice.key);
  const transmitting = dispatchState.pttActive || dispatchState.voiceStatus === 'TRANSMITTING';
  const free = !transmitting && !core.mainChannelBusy && (core.followedTalker === null || core.followedTalker === voice.serverId);
  if (!isMain && !(isScanned && free)) return;
  handOverVoice(`voice_${voice.serverId}`, voice.data, voice.encoding);
}

export function onUpdateSirenList(list: unknown[] | Record<string, unknown>): void {
  const before = new Map(core.sirenList);
  core.sirenList.clear();
  readSirenList(list, core.sirenList);
  const engine = ports.audio.existing();
  if (!engine) return;
  for (const [player, siren] of before) {
    const now = core.sirenList.get(player);
    if (now === undefined) engine.stopSirenForPlayer(player);
    else if (now !== siren) engine.changeSirenForPlayer(player, typeof now === 'string' ? now : undefined);
  }
}

export function onUpdateHeliList(list: unknown[] | Record<string, unknown>): void {
  const before = new Set(core.heliList);
  core.heliList.clear();
  readHeliList(list, core.heliList);
  const engine = ports.audio.existing();
  if (!engine) return;
  for (const player of before) if (!core.heliList.has(player)) engine.stopHeliForPlayer(player);
}

/** 0.35 at the talker, falling with distance to a floor of 0.09. */
export function gunshotVolume(distance: number | undefined): number {
  const d = distance ?? 0;
  return Math.max(0.09, Math.min(0.35, 0.35 * (1 - d / 150)));
}

function isOnMonitoredChannel(id: string): boolean {
  const monitored = [dispatchState.currentChannel, ...dispatchState.scannedChannels];
  return dispatchState.zones.some((zone) =>
    zone.channels.some((channel) => monitored.includes(channel.frequency) && channel.users.some((u) => u.id === id)),
  );
}

export function onGunshotDuringTransmission(shot: GunshotPayload): void {
  if (!core.playTransmissionEffects) return;
  if (shot.serverId !== undefined) {
    const followed = dispatchState.currentChannel !== '' && core.followedTalker === shot.serverId;
    if (!followed && !isOnMonitoredChannel(String(shot.serverId))) return;
  }
  const volume = gunshotVolume(shot.distance);
  void withEngine('Gunshot', (engine) => engine.playGunshot(volume));
}

export function onConfigUpdate(update: ConfigUpdatePayload): void {
  console.log('[dispatch] Received real-time config update from admin');
  if (update.radioFx) applyRadioFx(update.radioFx, 'update');
  if ('playTransmissionEffects' in update) core.playTransmissionEffects = update.playTransmissionEffects !== false;
  if ('analogTransmissionEffects' in update) core.analogTransmissionEffects = update.analogTransmissionEffects !== false;
}
