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
  start(time = 0) {
    this.startedAt = time;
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
  async decodeAudioData(bytes: ArrayBuffer) {
    if (bytes.byteLength === 0) throw new DOMException('Unable to decode audio data', 'EncodingError');
    return { duration: bytes.byteLength / 1000 };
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
  isPlaying = false;
  position = 0;
  stopped = 0;
  unloaded = 0;
  fades: Array<[number, number, number]> = [];
  private listeners = new Map<string, Array<() => void>>();
  constructor(src: string[] = [], level = 1) {
    this.src = src;
    this.level = level;
  }
  play() {
    this.isPlaying = true;
    return 1;
  }
  stop() {
    this.isPlaying = false;
    this.stopped += 1;
    return this;
  }
  unload() {
    this.unloaded += 1;
    return null;
  }
  mute() {
    return this;
  }
  volume(level?: number): any {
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
  seek(): any {
    return this.position;
  }
  duration() {
    return 1;
  }
  state(): 'loaded' {
    return 'loaded';
  }
  once(event: string, callback: () => void) {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), callback]);
    return this;
  }
  on(event: string, callback: () => void) {
    return this.once(event, callback);
  }
  emit(event: string) {
    const callbacks = this.listeners.get(event) ?? [];
    this.listeners.delete(event);
    callbacks.forEach((c) => c());
  }
}
