// Playing tones on the tone context: synthesised sine steps or a WAV clip, each through a duck gain
// of its own, so that while a priority tone sounds every other tone drops to a tenth. The player
// owns the tone tables' current model and the tones that are playing.
import { resumeIfSuspended } from './audioContexts';
import { rampParam } from './levelRamp';
import { isToneDefinition, ToneManager, type ToneDefinition } from './toneTables';

export interface ActiveTone {
  priority: number;
  duckGain: GainNode;
}

/** What the tone player needs of the engine it plays for. */
export interface ToneHost {
  /** The tone context, made on first need. */
  toneContext(): AudioContext;
  /** Tone level x 2D multiplier at this moment: each step or clip starts at it. */
  startLevel(): number;
  /**
   * The engine's members that play one definition. A named tone is played through them, so a
   * caller that wraps one of them is heard.
   */
  playToneSequence(steps: ToneDefinition, priority: number): Promise<void>;
  playWavTone(name: string, priority: number): Promise<void>;
}

const PRIORITY_TONES = new Set(['PTT', 'PTT_END', 'BEEP', 'BONK']);
const FALLBACK_SUFFIXES = ['_TRUNKED', '_PATCHED'];
const DUCKED_LEVEL = 0.1;
const DUCK_RAMP_S = 0.02;

export function priorityForTone(name: string): number {
  return PRIORITY_TONES.has(name) ? 1 : 0;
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

export class TonePlayer {
  model = 'default';
  /** A fresh token per play, so two plays of one tone duck and end apart. */
  readonly activeTones = new Map<symbol, ActiveTone>();

  constructor(
    readonly toneManager: ToneManager,
    private readonly host: ToneHost,
  ) {}

  async setModel(model: string): Promise<void> {
    this.model = model;
    await this.toneManager.load(model);
  }

  definition(name: string): ToneDefinition | null {
    return this.toneManager.getTone(this.model, name);
  }

  register(token: symbol, priority: number, duckGain: GainNode): void {
    this.activeTones.set(token, { priority, duckGain });
    this.adjustLevels();
  }

  unregister(token: symbol): void {
    if (!this.activeTones.delete(token)) return;
    this.adjustLevels();
  }

  /** Every tone below the highest priority playing goes to a tenth, every other one to full level. */
  adjustLevels(): void {
    let highest = -1;
    for (const tone of this.activeTones.values()) highest = Math.max(highest, tone.priority);
    for (const tone of this.activeTones.values()) {
      const target = tone.priority < highest ? DUCKED_LEVEL : 1;
      try {
        rampParam(tone.duckGain.gain, tone.duckGain.context, target, DUCK_RAMP_S);
      } catch (err) {
        console.warn('[tone] Failed to adjust a tone level:', err);
      }
    }
  }

  /** Resolves a name against the current model and plays it; resolves when it has ended. */
  async playTone(requested: unknown): Promise<void> {
    let name = typeof requested === 'string' ? requested : String(requested ?? '');
    let definition = this.definition(name);
    if (!definition) {
      const suffix = FALLBACK_SUFFIXES.find((s) => name.endsWith(s));
      if (suffix) {
        const shorter = name.slice(0, -suffix.length);
        const found = this.definition(shorter);
        if (found) {
          name = shorter;
          definition = found;
        }
      }
    }
    if (!definition) {
      console.warn(`[tone] "${name}" not found for model: ${this.model}`);
      return;
    }
    const priority = priorityForTone(name);
    try {
      if (ToneManager.isWavTone(definition)) await this.host.playWavTone(name, priority);
      else await this.host.playToneSequence(definition, priority);
    } catch (err) {
      console.error(`[tone] Failed to play "${name}":`, err);
    }
  }

  async playSequence(steps: ToneDefinition, priority = 0): Promise<void> {
    try {
      await this.scheduleSequence(steps, priority);
    } catch (err) {
      console.error('[tone] Failed to play a tone sequence:', err);
    }
  }

  private async scheduleSequence(steps: ToneDefinition, priority: number): Promise<void> {
    if (!isToneDefinition(steps)) {
      console.warn('[tone] Ignoring a tone sequence that is not a list of steps with numeric freq and duration');
      return;
    }
    if (steps.length === 0) return;
    const context = this.host.toneContext();
    await resumeIfSuspended(context);
    const t0 = context.currentTime;
    const duckGain = context.createGain();
    duckGain.gain.value = 1;
    duckGain.connect(context.destination);
    const offsets = stepOffsets(steps);
    steps.forEach((step, k) => {
      const start = t0 + offsets[k] / 1000;
      const end = start + step.duration / 1000;
      const level = this.host.startLevel();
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
    this.register(token, priority, duckGain);
    await new Promise<void>((resolve) => setTimeout(resolve, sequenceLengthMs(steps)));
    this.unregister(token);
    duckGain.disconnect();
  }

  async playWav(name: string, priority = 0): Promise<void> {
    const model = this.model;
    const found = await this.toneManager.fetchWav(name, model);
    if (!found) {
      console.error(`[tone] WAV not found for "${name}" (model: ${model})`);
      return;
    }
    let token: symbol | null = null;
    try {
      const context = this.host.toneContext();
      await resumeIfSuspended(context);
      const bytes = await found.answer.arrayBuffer();
      const clip = await context.decodeAudioData(bytes);
      const duckGain = context.createGain();
      duckGain.gain.value = 1;
      duckGain.connect(context.destination);
      token = Symbol('tone');
      this.register(token, priority, duckGain);

      const now = context.currentTime;
      const level = this.host.startLevel();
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
          this.unregister(registered);
          clipGain.disconnect();
          duckGain.disconnect();
          resolve();
        };
        source.start(now);
      });
    } catch (err) {
      if (token) this.unregister(token);
      console.error(`[tone] WAV "${name}" error:`, err);
    }
  }
}
