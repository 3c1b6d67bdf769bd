// An audio engine for the core harness that makes no sound: it logs every call with its time,
// and its recorder hands over a chunk every 300 ms while recording and one last chunk shortly
// after the stop, as the browser's recorder does.
import type { AudioEngine, AudioEnginePort, EngineVoicePayload } from '../../../console/core/ports';

export interface EngineCall {
  at: number;
  call: string;
  args: unknown[];
}

const CHUNK_MS = 300;
const LAST_CHUNK_AFTER_STOP_MS = 20;

export function createFakeEnginePort() {
  const calls: EngineCall[] = [];
  let chunks = 0;
  let cycle: ReturnType<typeof setInterval> | undefined;
  let onChunk: ((chunk: Blob) => void) | undefined;
  const settings = { micAvailable: true, p25Tail: false };

  const log = (call: string, ...args: unknown[]) => void calls.push({ at: Date.now(), call, args });
  // The label rides on the chunk, so turning it into voice takes no file read and keeps its turn.
  const nextChunk = () => {
    const label = `chunk-${++chunks}`;
    return Object.assign(new Blob([label]), { label });
  };

  const engine: AudioEngine = {
    micStreamReady: false,
    setVolume: (level) => log('setVolume', level),
    setToneVolume: (level) => log('setToneVolume', level),
    setRadioFxConfig: (fx) => log('setRadioFxConfig', fx),
    mergeTones: (model, tones) => log('mergeTones', model, Object.keys(tones)),
    resumeAudioContext: () => log('resumeAudioContext'),
    playTone: (name) => log('playTone', name),
    ensureMicStream: async () => {
      log('ensureMicStream');
      (engine as { micStreamReady: boolean }).micStreamReady = settings.micAvailable;
      return settings.micAvailable;
    },
    startRecording: (handler) => {
      log('startRecording');
      if (cycle !== undefined) return false;
      onChunk = handler;
      cycle = setInterval(() => onChunk?.(nextChunk()), CHUNK_MS);
      return true;
    },
    stopRecording: () => {
      log('stopRecording');
      if (cycle === undefined) return;
      clearInterval(cycle);
      cycle = undefined;
      const last = onChunk;
      setTimeout(() => last?.(nextChunk()), LAST_CHUNK_AFTER_STOP_MS);
    },
    processRecordingChunk: async (chunk): Promise<EngineVoicePayload> => ({ data: btoa((chunk as Blob & { label: string }).label), encoding: 'opus' }),
    flushP25: async () => {
      log('flushP25');
      return settings.p25Tail ? { data: btoa('p25-tail'), encoding: 'imbe' } : null;
    },
    playAudio: (key, data, encoding) => log('playAudio', key, data, encoding),
    startSirenForPlayer: (player, file) => log('startSirenForPlayer', player, file),
    changeSirenForPlayer: (player, file) => log('changeSirenForPlayer', player, file),
    stopSirenForPlayer: (player) => log('stopSirenForPlayer', player),
    stopAllSirens: () => log('stopAllSirens'),
    startHeliForPlayer: (player) => log('startHeliForPlayer', player),
    stopHeliForPlayer: (player) => log('stopHeliForPlayer', player),
    stopAllHelis: () => log('stopAllHelis'),
    playGunshot: (volume) => log('playGunshot', volume),
    startTransmissionAudio: () => log('startTransmissionAudio'),
    stopTransmissionAudio: () => log('stopTransmissionAudio'),
    stopAllBackgroundSounds: () => log('stopAllBackgroundSounds'),
  };

  let created = false;
  const port: AudioEnginePort = {
    existing: () => (created ? engine : undefined),
    ensure: async () => {
      if (!created) log('created');
      created = true;
      return engine;
    },
    applyVolumes: () => log('applyVolumes'),
    enableP25: async (_engine, vocoderUrl) => log('enableP25', vocoderUrl),
    repoint: () => log('repoint'),
  };
  return { port, calls, settings };
}
