// Playing tones on the tone context: synthesised sine steps or a WAV clip, each through a duck gain
// of its own, so that while a priority tone sounds every other tone drops to a tenth.
import type { AudioManager } from './AudioManager';
import { resumeIfSuspended } from './audioContexts';
import { isToneDefinition, ToneManager, type ToneDefinition } from './toneTables';

export interface ActiveTone {
  priority: number;
  duckGain: GainNode;
}

const PRIORITY_TONES = new Set(['PTT', 'PTT_END', 'BEEP', 'BONK']);
const FALLBACK_SUFFIXES = ['_TRUNKED', '_PATCHED'];
const DUCKED_LEVEL = 0.1;
const DUCK_RAMP_S = 0.02;

export function priorityForTone(name: string): number {
  return PRIORITY_TONES.has(name) ? 1 : 0;
}

export function adjustToneVolumes(engine: AudioManager): void {
  let highest = -1;
  for (const tone of engine._activeTones.values()) highest = Math.max(highest, tone.priority);
  for (const tone of engine._activeTones.values()) {
    const target = tone.priority < highest ? DUCKED_LEVEL : 1;
    try {
      const gain = tone.duckGain.gain;
      const now = tone.duckGain.context.currentTime;
      gain.cancelScheduledValues(now);
      gain.setValueAtTime(gain.value, now);
      gain.linearRampToValueAtTime(target, now + DUCK_RAMP_S);
    } catch (err) {
      console.warn('[tone] Failed to adjust a tone level:', err);
    }
  }
}

/** Start offsets in ms: each step starts `delay` after the one before it. */
export function stepOffsets(steps: ToneDefinition): number[] {
  const offsets: number[] = [];
  let at = 0;
  for (const step of steps) {
    offsets.push(at);
    at += step.delay ?? 0;
  }
  return offsets;
}

/** How long a sequence stays active: every delay, the last one's included, plus the last duration. */
export function sequenceLengthMs(steps: ToneDefinition): number {
  if (steps.length === 0) return 0;
  return steps.reduce((sum, step) => sum + (step.delay ?? 0), 0) + steps[steps.length - 1].duration;
}

export async function playToneSequence(engine: AudioManager, steps: ToneDefinition, priority = 0): Promise<void> {
  if (!isToneDefinition(steps)) {
    console.warn('[tone] Ignoring a tone sequence that is not a list of steps with numeric freq and duration');
    return;
  }
  if (steps.length === 0) return;
  const context = engine.getToneAudioContext();
  await resumeIfSuspended(context);
  const t0 = context.currentTime;
  const duckGain = context.createGain();
  duckGain.gain.value = 1;
  duckGain.connect(context.destination);
  const offsets = stepOffsets(steps);
  steps.forEach((step, k) => {
    const start = t0 + offsets[k] / 1000;
    const end = start + step.duration / 1000;
    const level = engine._toneVolume * engine._mute2DMultiplier;
    const oscillator = context.createOscillator();
    oscillator.type = 'sine';
    oscillator.frequency.value = step.freq;
    const stepGain = context.createGain();
    stepGain.gain.value = 0;
    stepGain.gain.setValueAtTime(0, start);
    stepGain.gain.linearRampToValueAtTime(level, Math.min(start + 0.001, end));
    stepGain.gain.setValueAtTime(level, Math.max(start + (step.duration - 1) / 1000, start));
    stepGain.gain.linearRampToValueAtTime(0, end);
    oscillator.connect(stepGain);
    stepGain.connect(duckGain);
    oscillator.start(start);
    oscillator.stop(end);
  });
  const token = Symbol('tone');
  engine._registerActiveTone(token, priority, duckGain);
  await new Promise<void>((resolve) => setTimeout(resolve, sequenceLengthMs(steps)));
  engine._unregisterActiveTone(token);
  duckGain.disconnect();
}

export async function playWavTone(engine: AudioManager, name: string, priority = 0): Promise<void> {
  const model = engine.model;
  const found = await engine.toneManager.fetchWav(name, model);
  if (!found) {
    console.error(`[tone] WAV not found for "${name}" (model: ${model})`);
    return;
  }
  let token: symbol | null = null;
  try {
    const context = engine.getToneAudioContext();
    await resumeIfSuspended(context);
    const bytes = await found.answer.arrayBuffer();
    const clip = await context.decodeAudioData(bytes);
    const duckGain = context.createGain();
    duckGain.gain.value = 1;
    duckGain.connect(context.destination);
    token = Symbol('tone');
    engine._registerActiveTone(token, priority, duckGain);

    const now = context.currentTime;
    const level = engine._toneVolume * engine._mute2DMultiplier;
    const clipGain = context.createGain();
    clipGain.gain.value = 0;
    clipGain.gain.setValueAtTime(0, now);
    clipGain.gain.linearRampToValueAtTime(level, now + 0.003);
    if (clip.duration > 0.01) {
      clipGain.gain.setValueAtTime(level, now + clip.duration - 0.005);
      clipGain.gain.linearRampToValueAtTime(0, now + clip.duration);
    }
    const source = context.createBufferSource();
    source.buffer = clip;
    source.connect(clipGain);
    clipGain.connect(duckGain);
    const registered = token;
    await new Promise<void>((resolve) => {
      source.onended = () => {
        engine._unregisterActiveTone(registered);
        clipGain.disconnect();
        duckGain.disconnect();
        resolve();
      };
      source.start(now);
    });
  } catch (err) {
    if (token) engine._unregisterActiveTone(token);
    console.error(`[tone] WAV "${name}" error:`, err);
  }
}

/** Resolves a name against the current model and plays it; resolves when it has ended. */
export async function playTone(engine: AudioManager, requested: unknown): Promise<void> {
  let name = typeof requested === 'string' ? requested : String(requested ?? '');
  let definition = engine.getToneConfig(name);
  if (!definition) {
    const suffix = FALLBACK_SUFFIXES.find((s) => name.endsWith(s));
    if (suffix) {
      const shorter = name.slice(0, -suffix.length);
      const found = engine.getToneConfig(shorter);
      if (found) {
        name = shorter;
        definition = found;
      }
    }
  }
  if (!definition) {
    console.warn(`[tone] "${name}" not found for model: ${engine.model}`);
    return;
  }
  const priority = engine._getPriorityForTone(name);
  try {
    if (ToneManager.isWavTone(definition)) await engine.playWavTone(name, priority);
    else await engine.playToneSequence(definition, priority);
  } catch (err) {
    console.error(`[tone] Failed to play "${name}":`, err);
  }
}
