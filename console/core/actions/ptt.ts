// Push-to-talk and reception: the dispatcher's transmissions, which remote talker is followed,
// the transmission log, and the talkers' background sounds. The operations are named here;
// their bodies come with the push-to-talk work.
import { ports, type AudioEngine } from '../ports';
import { applyRadioFx } from '../radioFx';
import { core } from '../state';
import type { ConfigUpdatePayload, GunshotPayload, IncomingVoice, TalkingStatePayload } from '../wire/payloads';

function pending(operation: string): void {
  console.info(`[dispatch] ${operation} is not built yet`);
}

/** The one audio engine, created on first need; callers ask again each time. */
export function getAudioManager(): Promise<AudioEngine> {
  return ports.audio.ensure();
}

export function setOwnTransmitting(transmitting: boolean): void {
  pending(`setOwnTransmitting(${transmitting})`);
}

export function startPtt(): void {
  pending('startPtt');
}

export function stopPtt(): void {
  pending('stopPtt');
}

export function startChannelPtt(frequency: string): void {
  pending(`startChannelPtt(${frequency})`);
}

export function stopChannelPtt(): void {
  pending('stopChannelPtt');
}

export function startPlayerEffects(playerId: string): void {
  pending(`startPlayerEffects(${playerId})`);
}

export function stopPlayerEffects(playerId: string): void {
  pending(`stopPlayerEffects(${playerId})`);
}

export function startReceiveAudio(): void {
  pending('startReceiveAudio');
}

export function stopReceiveAudio(): void {
  pending('stopReceiveAudio');
}

export function readSirenList(value: unknown, into: Map<string, string | true>): void {
  pending(`readSirenList(${into.size} listed)`);
}

export function readHeliList(value: unknown, into: Set<string>): void {
  pending(`readHeliList(${into.size} listed)`);
}

export function onTalkingState(event: TalkingStatePayload): void {
  pending(`talkingState ${event.serverId} ${event.key} ${event.state}`);
}

export function onVoice(voice: IncomingVoice): void {
  pending(`voice from ${voice.serverId} on ${voice.key}`);
}

export function onUpdateSirenList(list: unknown[] | Record<string, unknown>): void {
  pending(`updateSirenList of ${Object.keys(list).length}`);
}

export function onUpdateHeliList(list: unknown[] | Record<string, unknown>): void {
  pending(`updateHeliList of ${Object.keys(list).length}`);
}

export function onGunshotDuringTransmission(shot: GunshotPayload): void {
  pending(`gunshotDuringTransmission ${shot.serverId ?? ''}`);
}

export function onConfigUpdate(update: ConfigUpdatePayload): void {
  console.log('[dispatch] Received real-time config update from admin');
  if (update.radioFx) applyRadioFx(update.radioFx);
  if ('playTransmissionEffects' in update) core.playTransmissionEffects = update.playTransmissionEffects !== false;
  if ('analogTransmissionEffects' in update) core.analogTransmissionEffects = update.analogTransmissionEffects !== false;
}
