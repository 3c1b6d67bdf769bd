import type { Page } from '@playwright/test';

export function recordingContextScript(): void;
export function voiceStartsScript(): void;

/** A decoded voice chunk's start on its context (context seconds) and its length in frames. */
export interface VoiceStart {
  key: string;
  when: number;
  length: number;
  rate: number;
}
export function installP25Helpers(page: Page): Promise<void>;

/** What the page holds after `installP25Helpers`. */
export interface P25Window {
  __audio: Record<string, any>;
  __RealAudioContext: typeof AudioContext;
  __until(test: () => unknown, ms?: number): Promise<void>;
  __engine: any;
  /** Decoded voice handed to the queue: key, samples, rate. */
  __queued: Array<{ key: string; samples: Float32Array; rate: number }>;
  /** Calls that reached the engine's own members, by member name. */
  __own: Record<string, unknown[][]>;
  __wav(samples: ArrayLike<number>, rate: number): Blob;
  __sine(freq: number, n: number, rate: number, amplitude?: number): Float32Array;
  __vectors(text: string): number[][];
  __packet(vectors: ArrayLike<number>[], extraBytes?: number, count?: number): string;
  __recordChunks(buffer: AudioBuffer, cycleMs?: number): Promise<Blob[]>;
  __floatsToBase64(samples: Float32Array): string;
  __p25RoundTrip(words: number[], options?: { recorder?: boolean }): Promise<RoundTrip>;
  __makeP25Engine(options?: { p25Enabled?: boolean; capture?: boolean; play?: boolean }): Promise<any>;
  __voiceStarts: VoiceStart[];
  __decodedVoiceCount: number;
  __noteDecodedVoice(engine: any): void;
}

export interface RoundTrip {
  chunks: number;
  packets: number;
  /** Conversion time of each chunk in ms. */
  convertMs: number[];
  rate: number;
  /** Base64 of the float samples that reached the queue, at `rate`. */
  output: string;
  /** Samples of each packet as it reached the queue, in order. */
  lengths: number[];
  /** Base64 of the decoded recorder chunks joined, at `rate`, for recorder chunks. */
  sent: string | null;
}
