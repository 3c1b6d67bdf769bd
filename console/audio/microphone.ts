// The microphone side of the engine. Releasing the stream and its processing chain is here; the
// permission check, acquisition and the recorder cycle are not wired in yet, so the engine reports
// no microphone and records nothing.
import type { AudioManager } from './AudioManager';

export interface RecordingState {
  mediaRecorder: MediaRecorder | null;
  stream: MediaStream | null;
  isRecording: boolean;
  recordCycleTimer: ReturnType<typeof setTimeout> | null;
}

export interface MicrophoneInfo {
  deviceId: string;
  label: string;
}

export interface MicrophoneError {
  error: string;
  message: string;
  fullError: unknown;
}

export function teardownMicNormChain(engine: AudioManager): void {
  const signal = engine._micSignalNodes;
  const nodes: Array<AudioNode | null | undefined> = [
    engine.micHighpass,
    engine.micCompressor,
    engine.micLimiter,
    engine.micGain,
    engine.micDestination,
    signal?.highpass,
    signal?.lowpass,
    signal?.crusherGate,
    signal?.crusher,
    signal?.volume,
  ];
  for (const node of nodes) {
    try {
      node?.disconnect();
    } catch {
      // Already disconnected.
    }
  }
  engine.micHighpass = null;
  engine.micCompressor = null;
  engine.micLimiter = null;
  engine.micGain = null;
  engine.micDestination = null;
  engine._micSignalNodes = null;
}

export function releaseMicStream(engine: AudioManager): void {
  if (engine._idleReleaseTimer) clearTimeout(engine._idleReleaseTimer);
  engine._idleReleaseTimer = null;
  engine._acquireGeneration += 1;
  for (const track of engine.recording.stream?.getTracks() ?? []) {
    try {
      track.stop();
    } catch {
      // An ended track needs no stop.
    }
  }
  engine.recording.stream = null;
  teardownMicNormChain(engine);
}
