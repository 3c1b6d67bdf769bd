type Sliceable = { readonly length: number; slice(from: number, to: number): Sliceable };

export function between<T extends Sliceable>(values: T, from: number, to: number, what: string): T;
export function tail<T extends Sliceable>(values: T, start: number, what: string): T;
export function timeline(start: number, step: number): {
  at(t: number): number;
  window<T extends Sliceable>(values: T, t0: number, t1: number, what: string): T;
};
export function max(values: number[] | Float32Array, what: string): number;
export function min(values: number[] | Float32Array, what: string): number;
export function mean(values: number[] | Float32Array, what: string): number;
export function rms(values: number[] | Float32Array, what: string): number;
export function peak(values: number[] | Float32Array, what: string): number;
export function median(values: number[] | Float32Array, what: string): number;
export function firstIndex<T>(values: ArrayLike<T>, holds: (value: T, index: number) => boolean, what: string): number;
export function lastIndex<T>(values: ArrayLike<T>, holds: (value: T, index: number) => boolean, what: string): number;
