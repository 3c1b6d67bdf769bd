#include "analysis.h"

#include <cmath>
#include <complex>
#include <cstring>

#include "fft.h"
#include "imbe_tables.h"

namespace imbe {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kN = 512;
constexpr int kPitchWindow = 301;
constexpr int kSpectrumWindow = 255;
constexpr int kMinLag = 20;
constexpr int kMaxLag = 123;
constexpr int kPitchBins = 128;        // only up to 2 kHz shapes the pitch correlation
constexpr int kWindowTableSteps = 16;  // per bin
constexpr int kWindowTableBins = 8;
// Synthesis loses a little energy where harmonics cross-fade; measured on the test speech.
constexpr float kLevelTrim = 1.18f;
constexpr float kUnvoicedTrimLog2 = -0.152f;  // x 0.9
constexpr float kLog2Range = 8.f;             // amplitudes kept within 48 dB of the frame's peak

struct AnalysisTables {
  float pitchWindow[kPitchWindow];
  float windowLagCorrection[kMaxLag + 2];  // 1 / normalised autocorrelation of the window
  float spectrumWindow[kSpectrumWindow];
  float spectrumWindowEnergy = 0.f;
  float transform[kWindowTableBins * kWindowTableSteps + 2];  // W(delta bins), delta >= 0

  AnalysisTables() {
    for (int n = 0; n < kPitchWindow; ++n)
      pitchWindow[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * (n + 1) / (kPitchWindow + 1)));
    double r0 = 0.0;
    for (int n = 0; n < kPitchWindow; ++n) r0 += pitchWindow[n] * pitchWindow[n];
    for (int lag = 0; lag <= kMaxLag + 1; ++lag) {
      double r = 0.0;
      for (int n = 0; n + lag < kPitchWindow; ++n) r += pitchWindow[n] * pitchWindow[n + lag];
      windowLagCorrection[lag] = static_cast<float>(r0 / r);
    }
    double e = 0.0;
    for (int n = 0; n < kSpectrumWindow; ++n) {
      spectrumWindow[n] =
          static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * (n + 1) / (kSpectrumWindow + 1)));
      e += spectrumWindow[n] * spectrumWindow[n];
    }
    spectrumWindowEnergy = static_cast<float>(e);
    const int half = kSpectrumWindow / 2;
    for (int i = 0; i < kWindowTableBins * kWindowTableSteps + 2; ++i) {
      const double delta = static_cast<double>(i) / kWindowTableSteps;
      double s = 0.0;
      for (int n = -half; n <= half; ++n)
        s += spectrumWindow[n + half] * std::cos(2.0 * kPi * delta * n / kN);
      transform[i] = static_cast<float>(s);
    }
  }

  float windowAt(float delta) const {
    const float d = std::fabs(delta) * kWindowTableSteps;
    const int i = static_cast<int>(d);
    if (i >= kWindowTableBins * kWindowTableSteps) return 0.f;
    const float f = d - static_cast<float>(i);
    return transform[i] + f * (transform[i + 1] - transform[i]);
  }
};

const AnalysisTables& analysisTables() {
  static const AnalysisTables t;
  return t;
}

}  // namespace

void SpeechAnalyzer::reset() {
  // Build the shared tables now, not inside the first frame.
  (void)analysisTables();
  (void)Fft::of512();
  std::memset(history_, 0, sizeof history_);
  hpIn_ = hpOut_ = 0.f;
  prevPeriod_ = 0.f;
}

float SpeechAnalyzer::estimatePeriod(float& strength) {
  const AnalysisTables& t = analysisTables();
  std::complex<float> buf[kN];
  const int first = kCentre - kPitchWindow / 2;
  for (int n = 0; n < kN; ++n) buf[n] = 0.f;
  for (int n = 0; n < kPitchWindow; ++n) buf[n] = history_[first + n] * t.pitchWindow[n];
  Fft::of512().forward(buf);
  // Magnitude instead of power flattens the formants, so the pitch peak wins.
  for (int k = 0; k < kN; ++k) {
    const int kk = k <= kN / 2 ? k : kN - k;
    buf[k] = kk < kPitchBins ? std::abs(buf[k]) : 0.f;
  }
  Fft::of512().inverse(buf);
  const float r0 = buf[0].real();
  strength = 0.f;
  if (!(r0 > 0.f)) return prevPeriod_ > 0.f ? prevPeriod_ : 60.f;

  float r[kMaxLag + 2];
  for (int lag = 0; lag <= kMaxLag + 1; ++lag) r[lag] = buf[lag].real() / r0 * t.windowLagCorrection[lag];

  // Best lag, with a bonus for staying near the tracked pitch.
  auto score = [&](int lag) {
    float s = r[lag];
    if (prevPeriod_ > 0.f) {
      const float dev = std::fabs(static_cast<float>(lag) - prevPeriod_) / prevPeriod_;
      if (dev < 0.15f) s += 0.12f * (1.f - dev / 0.15f);
    }
    return s;
  };
  int best = kMinLag;
  for (int lag = kMinLag; lag <= kMaxLag; ++lag)
    if (r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1] && score(lag) > score(best)) best = lag;
  // The periodicity of the frame, whichever multiple of the period shows it best.
  const float periodicity = r[best];

  // A peak at a multiple of the true period correlates as well: take the shortest that does.
  for (int k = 4; k >= 2; --k) {
    const int centre = static_cast<int>(std::lround(static_cast<float>(best) / k));
    if (centre - 2 < kMinLag) continue;
    int sub = centre;
    for (int lag = centre - 2; lag <= centre + 2; ++lag)
      if (r[lag] > r[sub]) sub = lag;
    if (r[sub] >= 0.85f * r[best] && r[sub] >= r[sub - 1] && r[sub] >= r[sub + 1]) {
      best = sub;
      break;
    }
  }

  float period = static_cast<float>(best);
  const float a = r[best - 1], b = r[best], c = r[best + 1];
  const float den = a - 2.f * b + c;
  if (den < 0.f) {
    float shift = 0.5f * (a - c) / den;
    if (shift > 0.5f) shift = 0.5f;
    if (shift < -0.5f) shift = -0.5f;
    period += shift;
  }
  strength = periodicity > b ? periodicity : b;
  return period;
}

void SpeechAnalyzer::estimateSpectrum(FrameParams& target, float strength) {
  const AnalysisTables& t = analysisTables();
  std::complex<float> S[kN];
  for (int n = 0; n < kN; ++n) S[n] = 0.f;
  // Centred on sample 0 so that the window's transform is real.
  const int half = kSpectrumWindow / 2;
  for (int n = -half; n <= half; ++n) S[(n + kN) % kN] = history_[kCentre + n] * t.spectrumWindow[n + half];
  Fft::of512().forward(S);

  const float binsPerRadian = static_cast<float>(kN / (2.0 * kPi));
  const float w0 = target.w0;
  const int L = target.L;
  const float energyToAmplitude =
      4.f / (kN * t.spectrumWindowEnergy) / (kModelToSampleGain * kModelToSampleGain);
  float bandError[13] = {}, bandEnergy[13] = {};
  float binsOf[kMaxHarmonics + 1] = {};
  for (int l = 1; l <= L; ++l) {
    int lo = static_cast<int>(std::ceil((l - 0.5f) * w0 * binsPerRadian));
    int hi = static_cast<int>(std::ceil((l + 0.5f) * w0 * binsPerRadian));
    if (lo < 0) lo = 0;
    if (hi > kN / 2) hi = kN / 2;
    const float centre = l * w0 * binsPerRadian;
    float energy = 0.f, wSq = 0.f;
    std::complex<float> proj = 0.f;
    for (int k = lo; k < hi; ++k) {
      const float wk = t.windowAt(static_cast<float>(k) - centre);
      energy += std::norm(S[k]);
      proj += S[k] * wk;
      wSq += wk * wk;
    }
    // Energy left after fitting one harmonic of the window's shape.
    const float fitted = wSq > 0.f ? std::norm(proj) / wSq : 0.f;
    int band = (l + 2) / 3;
    if (band > target.K) band = target.K;
    bandEnergy[band] += energy;
    bandError[band] += energy - fitted;
    binsOf[l] = static_cast<float>(hi > lo ? hi - lo : 1);
    const float amplitude = kLevelTrim * std::sqrt(energy * energyToAmplitude);
    target.log2M[l] = std::log2(amplitude > 0.1f ? amplitude : 0.1f);
  }
  for (int l = 1; l <= L; ++l) {
    int band = (l + 2) / 3;
    if (band > target.K) band = target.K;
    const float D = bandEnergy[band] > 0.f ? bandError[band] / bandEnergy[band] : 1.f;
    // Higher bands are noisier in real speech, so they need a cleaner fit.
    const float threshold = strength < 0.35f ? 0.f : 0.35f - 0.015f * static_cast<float>(band);
    target.voiced[l] = D < threshold;
    // The decoder spreads an unvoiced amplitude over every bin of the band; a
    // slightly lower noise level measured better on the test speech.
    if (!target.voiced[l])
      target.log2M[l] += 0.5f * std::log2(kNoiseReferenceBins / binsOf[l]) + kUnvoicedTrimLog2;
  }
  // Deep valleys would pull the coded mean down and, with the coarse shape
  // quantiser, take the peaks (and the frame's energy) with them.
  float peak = target.log2M[1];
  for (int l = 2; l <= L; ++l) peak = target.log2M[l] > peak ? target.log2M[l] : peak;
  for (int l = 1; l <= L; ++l)
    if (target.log2M[l] < peak - kLog2Range) target.log2M[l] = peak - kLog2Range;
}

void SpeechAnalyzer::analyze(const int16_t pcm[kSamplesPerFrame], FrameIndices& idx, FrameParams& target) {
  std::memmove(history_, history_ + kSamplesPerFrame, sizeof(float) * (kHistory - kSamplesPerFrame));
  float* in = history_ + kHistory - kSamplesPerFrame;
  for (int n = 0; n < kSamplesPerFrame; ++n) {
    // Remove DC and rumble below about 60 Hz before any estimate.
    const float x = static_cast<float>(pcm[n]);
    hpOut_ = x - hpIn_ + 0.953f * hpOut_;
    hpIn_ = x;
    in[n] = hpOut_;
  }

  float strength = 0.f;
  const float period = estimatePeriod(strength);
  prevPeriod_ = strength > 0.5f ? period : 0.f;

  int b0 = static_cast<int>(std::floor(2.f * period - 39.f));
  if (b0 < 0) b0 = 0;
  if (b0 > kMaxValidPitchIndex) b0 = kMaxValidPitchIndex;
  idx = FrameIndices{};
  idx.b[0] = static_cast<uint16_t>(b0);
  idx.L = tables::kPitch[b0].L;
  target = FrameParams{};
  target.w0 = tables::kPitch[b0].w0;
  target.L = idx.L;
  target.K = tables::kPitch[b0].K;
  estimateSpectrum(target, strength);
}

}  // namespace imbe
