export interface QualityFigures {
  delay: number;
  corrAll: number;
  corrActive: number;
  levelDb: number;
  lsdFft: number;
  lsdMel: number;
  lsdMelGainRemoved: number;
  frames: number;
  active: number;
}
export const qualityTool: string;
export function speechWords(seconds?: number): Int16Array;
export function floatsFromBase64(text: string): Float32Array;
export function wordsAt8k(floats: Float32Array, rate: number): Int16Array;
export function measure(reference: Int16Array, test: Float32Array, rate: number): QualityFigures;
export function codecOnly(): QualityFigures;
export function describe(figures: QualityFigures): string;
export function alignChunks(
  reference: Int16Array,
  chunks: Int16Array[],
  options?: { firstSearch?: number; back?: number; ahead?: number },
): { placed: Array<{ offset: number; fit: number }>; matched: Int16Array };
export function joinWords(parts: Int16Array[]): Int16Array;
export function envelopeNoise(chunk: Int16Array, seed: number): Int16Array;
export const ABOVE_OTHER_SPEECH: number;
export function heardAgainstSaid(
  said: Int16Array,
  chunks: Int16Array[],
  otherSpeech: Int16Array,
): {
  real: QualityFigures;
  otherSpeech: QualityFigures;
  garbled: QualityFigures;
  followsSpeech: boolean;
  sounds: { heard: boolean; otherSpeech: boolean };
};
export function placedInSpeech(speech: Int16Array, words: Int16Array): QualityFigures;
