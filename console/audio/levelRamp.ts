// The short linear ramps that keep level changes click-free.

export const LEVEL_RAMP_S = 0.02;

/** Holds the parameter where it is now and ramps it linearly to `target` over `seconds`. */
export function rampParam(param: AudioParam, context: BaseAudioContext, target: number, seconds = LEVEL_RAMP_S): void {
  const t = context.currentTime;
  param.cancelScheduledValues(t);
  param.setValueAtTime(param.value, t);
  param.linearRampToValueAtTime(target, t + seconds);
}
