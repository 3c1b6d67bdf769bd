import { afterEach, describe, expect, it, vi } from 'vitest';
import { SIGNAL_DEGRADATION_PROCESSOR_SOURCE } from './signalDegradationProcessor';

interface Processor {
  port: { onmessage: (event: { data: unknown }) => void };
  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean;
}

// Runs the module text the way a worklet scope would, and hands back what it registered.
function loadProcessor(): { name: string; make: () => Processor } {
  const registered: Array<[string, new () => Processor]> = [];
  class AudioWorkletProcessor {
    port = { onmessage: (_: { data: unknown }) => {} };
  }
  const registerProcessor = (name: string, ctor: new () => Processor) => {
    if (registered.some(([n]) => n === name)) throw new DOMException('already registered', 'NotSupportedError');
    registered.push([name, ctor]);
  };
  const run = new Function('AudioWorkletProcessor', 'registerProcessor', SIGNAL_DEGRADATION_PROCESSOR_SOURCE);
  run(AudioWorkletProcessor, registerProcessor);
  // A second load into the same scope finds the name taken and carries on.
  expect(() => run(AudioWorkletProcessor, registerProcessor)).not.toThrow();
  const [name, ctor] = registered[0];
  return { name, make: () => new ctor() };
}

function block(values: number[]): Float32Array {
  return Float32Array.from(values);
}

function render(p: Processor, input: Float32Array[], outputChannels = input.length || 1, length = input[0]?.length ?? 8) {
  const output = Array.from({ length: outputChannels }, () => new Float32Array(length));
  const alive = p.process([input], [output]);
  return { alive, output: output.map((c) => Array.from(c)) };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('SignalDegradationProcessor', () => {
  it('registers as "signal-degradation"', () => {
    expect(loadProcessor().name).toBe('signal-degradation');
  });

  it('with crush factor 1 and no dropouts passes every sample unchanged', () => {
    const p = loadProcessor().make();
    const input = block([0.1, -0.2, 0.3, -0.4, 0.5, 0.25, -0.125, 0]);
    expect(render(p, [input]).output[0]).toEqual(Array.from(input));
  });

  it.each([
    ['4.5 holds each value for 5 samples', 4.5, [1, 1, 1, 1, 1, 6, 6, 6, 6, 6, 11, 11]],
    ['2 holds pairs', 2, [1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11]],
    ['a value below 1 counts as 1', 0.2, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
  ])('crush factor %s', (_name, crushFactor, expected) => {
    const p = loadProcessor().make();
    p.port.onmessage({ data: { crushFactor } });
    const input = block([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(render(p, [input]).output[0]).toEqual(expected);
  });

  it('carries its counters over from block to block', () => {
    const p = loadProcessor().make();
    p.port.onmessage({ data: { crushFactor: 3 } });
    const first = render(p, [block([1, 2, 3, 4])]).output[0];
    const second = render(p, [block([5, 6, 7, 8])]).output[0];
    expect([...first, ...second]).toEqual([1, 1, 1, 4, 4, 4, 7, 7]);
  });

  it('shares one set of counters between channels, and a missing channel reads channel 0', () => {
    const p = loadProcessor().make();
    p.port.onmessage({ data: { crushFactor: 3 } });
    const { output } = render(p, [block([1, 2, 3, 4])], 2);
    // Channel 1 reads channel 0 and starts where channel 0 left the hold counter.
    expect(output).toEqual([[1, 1, 1, 4], [4, 4, 3, 3]]);
  });

  it('a dropout silences 144 to 719 samples', () => {
    const p = loadProcessor().make();
    p.port.onmessage({ data: { dropoutChance: 0.5 } });
    const random = vi.spyOn(Math, 'random');
    // First value: a dropout is drawn (0.1 < 0.5) with length 144 + floor(0.999 * 576) = 719.
    random.mockReturnValueOnce(0.1).mockReturnValueOnce(0.999).mockReturnValue(0.9);
    const input = new Float32Array(800).fill(0.5);
    const out = render(p, [input], 1, 800).output[0];
    expect(out.slice(0, 719).every((v) => v === 0)).toBe(true);
    expect(out.slice(719).every((v) => v === 0.5)).toBe(true);

    const q = loadProcessor().make();
    q.port.onmessage({ data: { dropoutChance: 0.5 } });
    random.mockReset();
    random.mockReturnValueOnce(0.1).mockReturnValueOnce(0).mockReturnValue(0.9);
    const shortest = render(q, [input], 1, 800).output[0];
    expect(shortest.findIndex((v) => v !== 0)).toBe(144);
  });

  it('without input writes nothing and keeps running', () => {
    const p = loadProcessor().make();
    const output = [new Float32Array(4).fill(7)];
    expect(p.process([[]], [output])).toBe(true);
    expect(p.process([], [output])).toBe(true);
    expect(Array.from(output[0])).toEqual([7, 7, 7, 7]);
  });
});
