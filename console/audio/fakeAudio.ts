// A recording stand-in for the Web Audio graph, for unit tests that check what the engine
// schedules and connects. Real rendering is checked in the browser tests.

export type ParamEvent =
  | { type: 'set'; value: number; time: number }
  | { type: 'ramp'; value: number; time: number }
  | { type: 'cancel'; time: number };

export class FakeParam {
  value: number;
  events: ParamEvent[] = [];
  constructor(value = 0) {
    this.value = value;
  }
  setValueAtTime(value: number, time: number) {
    this.events.push({ type: 'set', value, time });
    return this;
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push({ type: 'ramp', value, time });
    return this;
  }
  cancelScheduledValues(time: number) {
    this.events.push({ type: 'cancel', time });
    return this;
  }
  /** The last value set or ramped to. */
  get target(): number | undefined {
    const last = [...this.events].reverse().find((e) => e.type !== 'cancel') as { value: number } | undefined;
    return last?.value;
  }
}

export class FakeNode {
  kind: string;
  context: FakeContext;
  outputs: FakeNode[] = [];
  constructor(kind: string, context: FakeContext) {
    this.kind = kind;
    this.context = context;
  }
  connect(target: FakeNode) {
    this.outputs.push(target);
    return target;
  }
  disconnect(target?: FakeNode) {
    if (target === undefined) this.outputs = [];
    else this.outputs = this.outputs.filter((o) => o !== target);
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
}

export class FakeBiquad extends FakeNode {
  type = 'lowpass';
  frequency = new FakeParam(350);
  Q = new FakeParam(1);
  gain = new FakeParam(0);
}

export class FakeCompressor extends FakeNode {
  threshold = new FakeParam(-24);
  knee = new FakeParam(30);
  ratio = new FakeParam(12);
  attack = new FakeParam(0.003);
  release = new FakeParam(0.25);
}

export class FakeWaveShaper extends FakeNode {
  curve: Float32Array | null = null;
  oversample = 'none';
}

export class FakeOscillator extends FakeNode {
  type = 'sine';
  frequency = new FakeParam(440);
  startedAt?: number;
  stoppedAt?: number;
  start(time = 0) {
    this.startedAt = time;
  }
  stop(time = 0) {
    this.stoppedAt = time;
  }
}

export class FakeBufferSource extends FakeNode {
  buffer: unknown = null;
  loop = false;
  onended: (() => void) | null = null;
  startedAt?: number;
  stoppedAt?: number;
  start(time = 0) {
    this.startedAt = time;
  }
  stop(time = 0) {
    this.stoppedAt = time;
  }
  /** The platform's end of playback. */
  end() {
    this.onended?.();
  }
}

/** A stream source or destination of a media stream. */
export class FakeStreamNode extends FakeNode {
  stream: unknown;
  constructor(kind: string, context: FakeContext, stream: unknown) {
    super(kind, context);
    this.stream = stream;
  }
}

export class FakeWorkletNode extends FakeNode {
  port = { messages: [] as unknown[], postMessage(m: unknown) { this.messages.push(m); } };
  constructor(context: FakeContext) {
    super('worklet', context);
  }
}

export class FakeContext {
  static made: FakeContext[] = [];
  currentTime = 0;
  sampleRate = 48000;
  state: AudioContextState = 'running';
  onstatechange: (() => void) | null = null;
  destination: FakeNode;
  nodes: FakeNode[] = [];
  closed = 0;
  resumed = 0;
  /** What the next addModule does. */
  worklet: 'accept' | 'refuse' | 'missing' = 'accept';
  addedModules: string[] = [];
  audioWorklet?: { addModule(url: string): Promise<void> };

  constructor() {
    FakeContext.made.push(this);
    this.destination = new FakeNode('destination', this);
    this.audioWorklet = {
      addModule: (url: string) => {
        this.addedModules.push(url);
        return this.worklet === 'accept' ? Promise.resolve() : Promise.reject(new DOMException('refused by policy', 'AbortError'));
      },
    };
  }

  private track<T extends FakeNode>(node: T): T {
    this.nodes.push(node);
    return node;
  }
  createGain() {
    return this.track(new FakeGain('gain', this));
  }
  createBiquadFilter() {
    return this.track(new FakeBiquad('biquad', this));
  }
  createDynamicsCompressor() {
    return this.track(new FakeCompressor('compressor', this));
  }
  createWaveShaper() {
    return this.track(new FakeWaveShaper('waveshaper', this));
  }
  createOscillator() {
    return this.track(new FakeOscillator('oscillator', this));
  }
  createBufferSource() {
    return this.track(new FakeBufferSource('source', this));
  }
  createBuffer(channels: number, length: number, sampleRate: number) {
    return { numberOfChannels: channels, length, sampleRate, duration: length / sampleRate };
  }
  createMediaStreamSource(stream: unknown) {
    return this.track(new FakeStreamNode('mediaStreamSource', this, stream));
  }
  createMediaStreamDestination() {
    return this.track(new FakeStreamNode('mediaStreamDestination', this, { id: 'destination-stream' }));
  }
  /** Replaceable by a test: how the decoder answers. */
  decoder: (bytes: ArrayBuffer) => Promise<unknown> = async (bytes) => {
    if (bytes.byteLength === 0) throw new DOMException('Unable to decode audio data', 'EncodingError');
    return { duration: bytes.byteLength / 1000 };
  };
  decodeAudioData(bytes: ArrayBuffer) {
    return this.decoder(bytes);
  }
  async resume() {
    this.resumed += 1;
    this.state = 'running';
  }
  async close() {
    this.closed += 1;
    this.state = 'closed';
  }
  of<T extends FakeNode>(kind: new (...args: never[]) => T): T[] {
    return this.nodes.filter((n): n is T => n instanceof kind);
  }
}

/** Follows connections from a node and lists the kinds met, first path only. */
export function pathFrom(node: FakeNode, limit = 30): FakeNode[] {
  const path: FakeNode[] = [node];
  let at = node;
  while (at.outputs.length > 0 && path.length < limit) {
    at = at.outputs[0];
    path.push(at);
  }
  return path;
}

/** A library sound object that only keeps its state. */
export class FakeSound {
  src: string[];
  level: number;
  loop = false;
  onend?: () => void;
  isPlaying = false;
  muted = false;
  position = 0;
  length = 1;
  loadState: 'unloaded' | 'loading' | 'loaded' = 'loaded';
  plays = 0;
  stopped = 0;
  unloaded = 0;
  fades: Array<[number, number, number]> = [];
  seeks: number[] = [];
  /** Its output node, which the engine may re-route; null when the library has no context. */
  node: FakeGain | null = null;
  private listeners = new Map<string, Array<() => void>>();
  private persistent = new Map<string, Array<() => void>>();
  constructor(src: string[] = [], level = 1) {
    this.src = src;
    this.level = level;
  }
  play() {
    this.isPlaying = true;
    this.plays += 1;
    return 1;
  }
  stop() {
    this.isPlaying = false;
    this.stopped += 1;
    this.emit('stop');
    return this;
  }
  unload() {
    this.unloaded += 1;
    return null;
  }
  mute(muted: boolean) {
    this.muted = muted;
    return this;
  }
  volume(): number;
  volume(level: number): this;
  volume(level?: number): number | this {
    if (level === undefined) return this.level;
    this.level = level;
    return this;
  }
  fade(from: number, to: number, ms: number) {
    this.fades.push([from, to, ms]);
    return this;
  }
  playing() {
    return this.isPlaying;
  }
  seek(): number;
  seek(seconds: number): this;
  seek(seconds?: number): number | this {
    if (seconds === undefined) return this.position;
    this.seeks.push(seconds);
    this.position = seconds;
    return this;
  }
  duration() {
    return this.length;
  }
  state() {
    return this.loadState;
  }
  once(event: string, callback: () => void) {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), callback]);
    return this;
  }
  on(event: string, callback: () => void) {
    this.persistent.set(event, [...(this.persistent.get(event) ?? []), callback]);
    return this;
  }
  emit(event: string) {
    const callbacks = this.listeners.get(event) ?? [];
    this.listeners.delete(event);
    callbacks.forEach((c) => c());
    (this.persistent.get(event) ?? []).forEach((c) => c());
    if (event === 'end') this.onend?.();
  }
}

/**
 * The playback library as the engine sees it: a shared context that the first sound object makes,
 * its master gain, and every sound object made. Test files mock './howlerAdapter' with
 * `fakeLibraryModule()` and reset `fakeLibrary` before each test.
 */
export const fakeLibrary = {
  ctx: null as FakeContext | null,
  master: null as (FakeGain & { _KestrinRouted?: boolean }) | null,
  sounds: [] as FakeSound[],
  globalVolume: undefined as number | undefined,
  autoSuspend: undefined as boolean | undefined,
  makesContext: true,
  /** Sources whose sound object the library refuses to make. */
  refuse: new Set<string>(),
  reset() {
    Object.assign(this, { ctx: null, master: null, sounds: [], globalVolume: undefined, autoSuspend: undefined, makesContext: true });
    this.refuse = new Set();
  },
  makeContext(): FakeContext {
    const ctx = new FakeContext();
    const master = ctx.createGain();
    master.connect(ctx.destination);
    this.ctx = ctx;
    this.master = master;
    return ctx;
  },
  /** The sound objects made from a source, oldest first. */
  soundsOf(src: string): FakeSound[] {
    return this.sounds.filter((s) => s.src.includes(src));
  },
};

export function fakeLibraryModule() {
  const lib = fakeLibrary;
  return {
    playbackLibrary: {
      context: () => lib.ctx,
      masterGain: () => lib.master,
      setGlobalVolume: (v: number) => {
        lib.globalVolume = v;
      },
      setAutoSuspend: (on: boolean) => {
        lib.autoSuspend = on;
      },
      createSound: (o: { src: string[]; volume: number; loop?: boolean; onend?: () => void }) => {
        if (o.src.some((s) => lib.refuse.has(s))) throw new Error('no codec for ' + o.src.join(', '));
        if (!lib.ctx && lib.makesContext) lib.makeContext();
        const sound = new FakeSound(o.src, o.volume);
        sound.loop = o.loop ?? false;
        sound.onend = o.onend;
        if (lib.ctx && lib.master) {
          sound.node = lib.ctx.createGain();
          sound.node.connect(lib.master);
        }
        lib.sounds.push(sound);
        return sound;
      },
      allSounds: () => [...lib.sounds],
      sources: (s: FakeSound) => s.src,
      outputNode: (s: FakeSound) => s.node,
      outputNodes: (s: FakeSound) => (s.node ? [s.node] : []),
    },
  };
}
