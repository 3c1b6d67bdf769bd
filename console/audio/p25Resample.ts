// Sample-rate conversion of the P25 path, done by the platform's audio graph: one channel rendered
// offline at the target rate. And the mono mix of a decoded recorder chunk.

// The graph's own rate conversion does not filter, so content above the new band would fold into
// it; going down, a low-pass at the source rate comes first: a 16th-order Butterworth (eight
// biquads) whose edge keeps the band flat within half a dB to 3.4 kHz at an 8 kHz target.
const ANTI_ALIAS_EDGE = 0.45625;
const BUTTERWORTH_ORDER = 16;
// The platform reads a low-pass biquad's Q in dB, not as the linear Q of the filter's design.
const SECTION_Q_DB = Array.from({ length: BUTTERWORTH_ORDER / 2 }, (_, k) => {
  const q = 1 / (2 * Math.cos((Math.PI * (2 * k + 1)) / (2 * BUTTERWORTH_ORDER)));
  return 20 * Math.log10(q);
});

async function render(samples: Float32Array, fromRate: number, toRate: number, length: number, lowpassHz?: number): Promise<Float32Array> {
  const context = new OfflineAudioContext(1, length, toRate);
  const buffer = context.createBuffer(1, samples.length, fromRate);
  buffer.getChannelData(0).set(samples);
  const source = context.createBufferSource();
  source.buffer = buffer;
  let tail: AudioNode = source;
  if (lowpassHz !== undefined) {
    for (const q of SECTION_Q_DB) {
      const filter = context.createBiquadFilter();
      filter.type = 'lowpass';
      filter.frequency.value = lowpassHz;
      filter.Q.value = q;
      tail.connect(filter);
      tail = filter;
    }
  }
  tail.connect(context.destination);
  source.start(0);
  const rendered = await context.startRendering();
  return rendered.getChannelData(0);
}

export async function resampleMono(samples: Float32Array, fromRate: number, toRate: number): Promise<Float32Array> {
  if (fromRate === toRate || samples.length === 0) return samples;
  const length = Math.max(1, Math.round((samples.length * toRate) / fromRate));
  const input = toRate < fromRate ? await render(samples, fromRate, fromRate, samples.length, ANTI_ALIAS_EDGE * toRate) : samples;
  return render(input, fromRate, toRate, length);
}

/** A copy of the only channel, or the average of all channels. */
export function downmixToMono(buffer: AudioBuffer): Float32Array {
  if (buffer.numberOfChannels === 1) return buffer.getChannelData(0).slice();
  const mono = new Float32Array(buffer.length);
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const channel = buffer.getChannelData(c);
    for (let i = 0; i < mono.length; i++) mono[i] += channel[i];
  }
  for (let i = 0; i < mono.length; i++) mono[i] /= buffer.numberOfChannels;
  return mono;
}
