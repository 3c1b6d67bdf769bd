// Push-to-talk: the main push-to-talk on the joined channel and the channel push-to-talk on one
// card. A start sends setTalking, plays the PTT tone and records the microphone; each chunk goes
// out as voice. A release plays PTT_END and keeps recording for a 350 ms tail, after which
// setTalking false goes out and the recorder stops (its last chunks and the P25 tail still follow).
import { setFirstUserTransmitting } from '../boardEdits';
import { isPatchedWithCurrent } from '../channelHelpers';
import { playEngineTone, withEngine } from '../engineCalls';
import { notify } from '../notify';
import { sendEvent } from '../outgoing';
import { ports, type AudioEngine, type EngineVoicePayload } from '../ports';
import { startReceiveAudio } from '../receiveEffects';
import { core, dispatcherServerId, dispatchState, setDispatchState } from '../state';

/** How long the recorder keeps running after a release. */
export const pttTailMs = 350;

export const patchedChannelPttText = 'Channel is patched — use main PTT';

/** One own transmission; `frequency` is read at the moment each voice message is sent. */
interface Transmission {
  frequency: () => string;
  /** The session and link it was keyed on; its voice goes to no other. */
  generation: number;
}

/** The one audio engine, created on first use; callers ask again each time. */
export function getAudioManager(): Promise<AudioEngine> {
  return ports.audio.ensure();
}

export function setOwnTransmitting(transmitting: boolean): void {
  setFirstUserTransmitting(String(dispatcherServerId), transmitting);
}

function sendVoice(payload: EngineVoicePayload | null | undefined, transmission: Transmission): void {
  if (!payload || transmission.generation !== core.generation) return;
  sendEvent('voice', { data: payload.data, encoding: payload.encoding, frequency: transmission.frequency() });
}

/**
 * Opens the microphone if needed and starts the recorder for this transmission, unless it has
 * been released (or replaced) meanwhile. Without a microphone nothing is recorded; setTalking
 * has gone out all the same and the release sends its false as usual.
 */
async function startTransmitRecording(transmission: Transmission): Promise<void> {
  await withEngine('Recording', async (engine) => {
    if (!engine.micStreamReady && !(await engine.ensureMicStream())) {
      console.warn('[dispatch] No microphone stream: this transmission carries no voice');
      return;
    }
    if (core.keyedTransmission !== transmission) return;
    engine.startRecording((chunk) => {
      engine.processRecordingChunk(chunk).then(
        (payload) => sendVoice(payload, transmission),
        (err: unknown) => console.warn('[dispatch] A voice chunk was dropped:', err instanceof Error ? err.message : err),
      );
    });
  });
}

/** Stops the recorder of a released transmission; the P25 tail goes out on its frequency. */
function stopTransmitRecording(transmission: Transmission): void {
  const engine = ports.audio.existing();
  if (!engine) {
    // The engine is still being made for this transmission: stop once it is there, after the
    // start's own step, so the microphone that step opens is let go in time.
    void withEngine('Recording', (made) => made.stopRecording());
    return;
  }
  engine.stopRecording();
  engine.flushP25().then(
    (tail) => sendVoice(tail, transmission),
    (err: unknown) => console.warn('[dispatch] The P25 tail was dropped:', err instanceof Error ? err.message : err),
  );
}

/** After a release: a scanned talker who is still followed and talking is heard again. */
function resumeFollowedReceiveAudio(): void {
  const followed = core.followedTalker;
  if (followed === null || !core.analogTransmissionEffects) return;
  const id = String(followed);
  const talking = dispatchState.zones.some((zone) =>
    zone.channels.some(
      (channel) => dispatchState.scannedChannels.includes(channel.frequency) && channel.users.some((u) => u.id === id && u.transmitting),
    ),
  );
  if (talking) startReceiveAudio();
}

function scheduleTail(run: () => void): void {
  const tail = {
    run: () => {
      if (core.pttTail !== tail) return;
      core.pttTail = undefined;
      run();
    },
    timer: ports.timers.setTimeout(() => tail.run(), pttTailMs),
  };
  core.pttTail = tail;
}

/**
 * A start during the tail of the previous push-to-talk ends that one first, so its steps can
 * never end the new transmission and the new chunks go out under their own frequency.
 */
function finishPendingTail(): void {
  const tail = core.pttTail;
  if (!tail) return;
  ports.timers.clearTimeout(tail.timer);
  tail.run();
}

function beginTransmission(transmission: Transmission): void {
  core.keyedTransmission = transmission;
  playEngineTone('PTT');
  void startTransmitRecording(transmission);
}

function releasedVoiceStatus(): 'LISTENING' | 'MUTED' {
  return dispatchState.micReady ? 'LISTENING' : 'MUTED';
}

export function startPtt(): void {
  if (dispatchState.pttActive || dispatchState.channelPttActive || !dispatchState.currentChannel) return;
  finishPendingTail();
  core.mainChannelBusy = true;
  setDispatchState({ pttActive: true, voiceStatus: 'TRANSMITTING' });
  setOwnTransmitting(true);
  sendEvent('setTalking', true);
  beginTransmission({ frequency: () => dispatchState.currentChannel, generation: core.generation });
}

export function stopPtt(): void {
  if (!dispatchState.pttActive) return;
  const transmission = core.keyedTransmission as Transmission | undefined;
  core.keyedTransmission = undefined;
  setDispatchState('pttActive', false);
  playEngineTone('PTT_END');
  setDispatchState('voiceStatus', releasedVoiceStatus());
  scheduleTail(() => {
    setOwnTransmitting(false);
    sendEvent('setTalking', false);
    core.mainChannelBusy = false;
    resumeFollowedReceiveAudio();
    if (transmission) stopTransmitRecording(transmission);
  });
}

export function startChannelPtt(frequency: string): void {
  if (isPatchedWithCurrent(frequency)) {
    notify(patchedChannelPttText, 'warning');
    return;
  }
  if (dispatchState.pttActive || dispatchState.channelPttActive || !frequency) return;
  finishPendingTail();
  core.mainChannelBusy = true;
  setDispatchState({ channelPttActive: true, channelPttFrequency: frequency, voiceStatus: 'TRANSMITTING' });
  sendEvent('setTalking', { state: true, frequency });
  beginTransmission({ frequency: () => frequency, generation: core.generation });
}

export function stopChannelPtt(): void {
  if (!dispatchState.channelPttActive) return;
  const frequency = dispatchState.channelPttFrequency;
  const transmission = core.keyedTransmission as Transmission | undefined;
  core.keyedTransmission = undefined;
  setDispatchState({ channelPttActive: false, channelPttFrequency: '' });
  playEngineTone('PTT_END');
  setDispatchState('voiceStatus', releasedVoiceStatus());
  scheduleTail(() => {
    sendEvent('setTalking', { state: false, frequency });
    core.mainChannelBusy = false;
    resumeFollowedReceiveAudio();
    if (transmission) stopTransmitRecording(transmission);
  });
}

/** Sign-out and a change of server: a held push-to-talk ends, its tail at once. */
export function endPushToTalk(): void {
  stopPtt();
  stopChannelPtt();
  finishPendingTail();
}
