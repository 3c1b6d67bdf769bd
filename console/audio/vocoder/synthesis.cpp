#include "synthesis.h"

#include <cmath>
#include <complex>

#include "fft.h"
#include "shared_random.h"

namespace imbe {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kNoiseFft = 512;
constexpr double kTurn = 4294967296.0;  // 2^32
// Samples over which one frame's parameters give way to the next, centred in the frame.
constexpr int kGlideSamples = 160;

struct Tables {
  static constexpr int kCosBits = 12;
  float cosine[1 << kCosBits];
  float glide[kSamplesPerFrame];     // weight of the new frame: 0 .. 1 around mid-frame
  float glideOut[kSamplesPerFrame];  // 1 - glide
  float fadeIn[kSamplesPerFrame];    // equal-power cross-fade on the same curve
  float fadeOut[kSamplesPerFrame];
  Tables() {
    for (int i = 0; i < (1 << kCosBits); ++i)
      cosine[i] = static_cast<float>(std::cos(2.0 * kPi * i / (1 << kCosBits)));
    const double start = 0.5 * (kSamplesPerFrame - kGlideSamples);
    for (int n = 0; n < kSamplesPerFrame; ++n) {
      double x = (n + 0.5 - start) / kGlideSamples;
      x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
      glide[n] = static_cast<float>(0.5 - 0.5 * std::cos(kPi * x));
      glideOut[n] = 1.f - glide[n];
      fadeIn[n] = static_cast<float>(std::sin(0.5 * kPi * glide[n]));
      fadeOut[n] = static_cast<float>(std::cos(0.5 * kPi * glide[n]));
    }
  }
  float cosOf(uint32_t phase) const { return cosine[phase >> (32 - kCosBits)]; }
  float sinOf(uint32_t phase) const { return cosine[(phase - 0x40000000u) >> (32 - kCosBits)]; }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// Loudest output a frame may ask for, a little below full scale so that the
// rare noise peak beyond the estimate still fits.
constexpr float kPeakLimit = 0.9f * 32767.f;
// Noise peaks counted into a frame's loudness, in standard deviations.
constexpr float kNoisePeakFactor = 4.f;

// The 512-point bins [lo, hi) of the band around harmonic l; empty when hi <= lo.
void noiseBand(int l, float w0, int& lo, int& hi) {
  const double binsPerRadian = kNoiseFft / (2.0 * kPi);
  lo = static_cast<int>(std::ceil((l - 0.5) * w0 * binsPerRadian));
  hi = static_cast<int>(std::ceil((l + 0.5) * w0 * binsPerRadian));
  if (lo < 1) lo = 1;
  if (hi > kNoiseFft / 2) hi = kNoiseFft / 2;
}

// Harmonics keep their phases locked to the fundamental, so voiced peaks add
// up to the sum of the amplitudes; noise adds a few of its deviations on top.
// A frame asking for more than the limit is scaled down as a whole, which
// keeps its spectral shape and bounds the glides into and out of it.
void limitPeak(SynthFrame& frame) {
  double voicedSum = 0.0, noisePower = 0.0;
  for (int l = 1; l <= frame.L; ++l) {
    const double a = frame.amplitude[l];
    if (!(a > 0.0)) continue;
    if (frame.voiced[l]) {
      voicedSum += a;
      continue;
    }
    int lo, hi;
    noiseBand(l, frame.w0, lo, hi);
    if (hi > lo) noisePower += (hi - lo) * a * a / (2.0 * kNoiseReferenceBins);
  }
  const double peak = voicedSum + kNoisePeakFactor * std::sqrt(noisePower);
  if (peak <= kPeakLimit) return;
  const float scale = static_cast<float>(kPeakLimit / peak);
  // An amplitude beyond float range would turn into NaN here: silence instead.
  for (int l = 1; l <= frame.L; ++l)
    frame.amplitude[l] = std::isfinite(peak) ? frame.amplitude[l] * scale : 0.f;
}

// Phase increment per sample; wraps like the phase itself.
uint32_t phaseStep(double radiansPerSample) {
  const double turns = radiansPerSample / (2.0 * kPi);
  const double frac = turns - std::floor(turns);
  return static_cast<uint32_t>(static_cast<uint64_t>(frac * kTurn) & 0xFFFFFFFFu);
}

}  // namespace

void Synthesizer::reset() {
  // Build the shared tables now, not inside the first frame.
  (void)tables();
  (void)Fft::of512();
  prev_ = SynthFrame{};
  for (auto& p : phase_) p = 0;
  for (auto& s : noiseTail_) s = 0.f;
}

void Synthesizer::addVoiced(const SynthFrame& cur, float* out) {
  const Tables& t = tables();
  const int maxL = cur.L > prev_.L ? cur.L : prev_.L;
  const bool pitchSteady = prev_.L > 0 && cur.L > 0 && std::fabs(cur.w0 - prev_.w0) < 0.1f * cur.w0;
  for (int l = 1; l <= maxL; ++l) {
    const float a0 = (l <= prev_.L && prev_.voiced[l]) ? prev_.amplitude[l] : 0.f;
    const float a1 = (l <= cur.L && cur.voiced[l]) ? cur.amplitude[l] : 0.f;
    const double w0prev = prev_.L > 0 ? prev_.w0 : cur.w0;
    const double w0cur = cur.L > 0 ? cur.w0 : prev_.w0;
    const uint32_t start = phase_[l];
    if (a0 == 0.f && a1 == 0.f) {
      // Keep the phase running so a harmonic that comes back stays coherent.
      phase_[l] = start + phaseStep(l * 0.5 * (w0prev + w0cur)) * static_cast<uint32_t>(kSamplesPerFrame);
      continue;
    }
    if (pitchSteady && a0 > 0.f && a1 > 0.f) {
      // One oscillator gliding in frequency and amplitude.
      const uint32_t step0 = phaseStep(l * w0prev);
      // The glide is small (the pitch is steady), so it fits a signed step.
      const int32_t dstep =
          static_cast<int32_t>(std::lround(l * (w0cur - w0prev) / (2.0 * kPi) * kTurn / kSamplesPerFrame));
      uint32_t ph = start;
      uint32_t step = step0;
      for (int n = 0; n < kSamplesPerFrame; ++n) {
        out[n] += (a0 + (a1 - a0) * t.glide[n]) * t.cosOf(ph);
        ph += step;
        step += static_cast<uint32_t>(dstep);
      }
      phase_[l] = ph;
      continue;
    }
    // Pitch jump or onset/offset: fade the old harmonic out and the new one in.
    // After a jump the two oscillators meet in phase at mid-frame, so their
    // weights must add up to one there (equal-power weights would peak at 1.41
    // times the amplitude); a harmonic that only starts or stops fades on the
    // equal-power curve.
    const uint32_t step0 = phaseStep(l * w0prev);
    const uint32_t step1 = phaseStep(l * w0cur);
    const uint32_t half = kSamplesPerFrame / 2;
    const uint32_t end = start + step0 * half + step1 * half;
    const bool both = a0 > 0.f && a1 > 0.f;
    const float* fadeOut = both ? t.glideOut : t.fadeOut;
    const float* fadeIn = both ? t.glide : t.fadeIn;
    uint32_t ph0 = start;
    uint32_t ph1 = end - step1 * static_cast<uint32_t>(kSamplesPerFrame);
    for (int n = 0; n < kSamplesPerFrame; ++n) {
      out[n] += a0 * fadeOut[n] * t.cosOf(ph0) + a1 * fadeIn[n] * t.cosOf(ph1);
      ph0 += step0;
      ph1 += step1;
    }
    phase_[l] = end;
  }
}

void Synthesizer::addUnvoiced(const SynthFrame& cur, float* out) {
  const Tables& t = tables();
  bool any = false;
  for (int l = 1; l <= cur.L; ++l) any = any || (!cur.voiced[l] && cur.amplitude[l] > 0.f);
  for (int n = 0; n < kSamplesPerFrame; ++n) out[n] += noiseTail_[n];
  if (!any) {
    for (auto& s : noiseTail_) s = 0.f;
    return;
  }
  std::complex<float> bins[kNoiseFft];
  for (auto& c : bins) c = 0.f;
  for (int l = 1; l <= cur.L; ++l) {
    if (cur.voiced[l] || !(cur.amplitude[l] > 0.f)) continue;
    int lo, hi;
    noiseBand(l, cur.w0, lo, hi);
    if (hi <= lo) continue;
    // Unvoiced amplitudes give the noise level per bin, so a wider band carries
    // more power; at kNoiseReferenceBins bins it equals a sinusoid's power.
    const float mag = cur.amplitude[l] * kNoiseFft / (2.f * std::sqrt(kNoiseReferenceBins));
    for (int k = lo; k < hi; ++k) {
      const uint32_t phase = nextSharedRandom() << 1;
      bins[k] = {mag * t.cosOf(phase), mag * t.sinOf(phase)};
      bins[kNoiseFft - k] = std::conj(bins[k]);
    }
  }
  Fft::of512().inverse(bins);
  const float norm = 1.f / kNoiseFft;
  for (int n = 0; n < kSamplesPerFrame; ++n) {
    // Power-complementary halves: this segment rises as the last one's tail falls.
    out[n] += bins[n].real() * norm * t.fadeIn[n];
    noiseTail_[n] = bins[n + kSamplesPerFrame].real() * norm * t.fadeOut[n];
  }
}

void Synthesizer::synthesize(const SynthFrame& requested, int16_t out[kSamplesPerFrame]) {
  SynthFrame frame = requested;
  limitPeak(frame);
  float mix[kSamplesPerFrame] = {};
  addVoiced(frame, mix);
  addUnvoiced(frame, mix);
  for (int n = 0; n < kSamplesPerFrame; ++n) {
    float v = std::nearbyint(mix[n]);
    if (!(v > -32768.f)) v = -32768.f;  // also catches NaN
    if (v > 32767.f) v = 32767.f;
    out[n] = static_cast<int16_t>(v);
  }
  prev_ = frame;
}

}  // namespace imbe
