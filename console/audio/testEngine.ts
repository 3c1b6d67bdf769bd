// What every unit test of the engine sets up: fake timers, the recording Web Audio stand-in, a
// fresh fake playback library, and the console lines collected instead of printed. Test files
// still mock './howlerAdapter' themselves (the mock is hoisted per file):
//   vi.mock('./howlerAdapter', async () => (await import('./fakeAudio')).fakeLibraryModule());
import { afterEach, beforeEach, vi } from 'vitest';
import { FakeContext, FakeWorkletNode, fakeLibrary } from './fakeAudio';

export type Logs = Record<'log' | 'warn' | 'error', string[]>;

export function useFakeAudioPlatform({ timers }: { timers?: Parameters<typeof vi.useFakeTimers>[0] } = {}): Logs {
  const logs: Logs = { log: [], warn: [], error: [] };
  beforeEach(() => {
    vi.useFakeTimers(timers);
    fakeLibrary.reset();
    FakeContext.made = [];
    vi.stubGlobal('AudioContext', FakeContext);
    vi.stubGlobal('AudioWorkletNode', function (this: unknown, ctx: FakeContext) {
      return ctx.createGain() && new FakeWorkletNode(ctx);
    });
    vi.stubGlobal('fetch', async () => new Response('', { status: 404 }));
    Object.assign(URL, { createObjectURL: () => 'blob:processor', revokeObjectURL: () => {} });
    for (const level of ['log', 'warn', 'error'] as const) {
      logs[level].length = 0;
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
        logs[level].push(args.map(String).join(' '));
      });
    }
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  return logs;
}

/** An engine past its 200 ms start step, with the worklet registration settled. */
export async function startedEngine<T>(make: () => T): Promise<T> {
  const engine = make();
  await vi.advanceTimersByTimeAsync(200);
  await vi.advanceTimersByTimeAsync(20);
  return engine;
}
