/*
 * Compares a test signal with its reference and returns level, correlation and spectral figures.
 * It first finds the delay at which the two energy envelopes agree best, then cuts both signals
 * into frames of 160 samples at that delay. Loud enough reference frames are marked active, and
 * the level difference and spectral distances are averaged over those alone. Everything after the
 * search depends on the delay, so the order of the steps matters.
 */
#include "quality_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFrame = 160;
constexpr int kFft = 256;
constexpr int kMaxLag = 2000;

// Gives the mean energy in dB of the 160 samples starting at each position, so the result is 159
// values shorter than the signal. A running sum adds the sample that enters and takes off the one
// that leaves, so no window is summed afresh. The added 1 makes silence 0 dB instead of minus
// infinity.
std::vector<double> energyEnvelope(const std::vector<int16_t>& s) {
  std::vector<double> e;
  if (s.size() < kFrame) return e;
  e.resize(s.size() - kFrame + 1);
  double acc = 0;
  for (int m = 0; m < kFrame; ++m) acc += static_cast<double>(s[m]) * s[m];
  for (size_t n = 0; n < e.size(); ++n) {
    e[n] = 10.0 * std::log10(1.0 + std::max(acc, 0.0) / kFrame);
    if (n + kFrame < s.size())
      acc += static_cast<double>(s[n + kFrame]) * s[n + kFrame] - static_cast<double>(s[n]) * s[n];
  }
  return e;
}

double pearson(const double* a, const double* b, size_t n) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n, mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // A constant input has no variance; it gets 0 instead of a division by zero.
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// Transforms in place by radix 2, so the length must be a power of two.
void fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  // Puts the input into bit-reversed order, with j as the mirror of i: for 8 points, 1 and 4
  // change places. The test i < j swaps each pair only once.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> wl = std::polar(1.0, -2 * kPi / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= wl) {
        const auto a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
}

std::vector<std::vector<double>> framePowers(const std::vector<int16_t>& s, size_t offset, int frames) {
  std::vector<std::vector<double>> out(frames, std::vector<double>(kFft / 2 + 1));
  std::vector<std::complex<double>> buf(kFft);
  for (int f = 0; f < frames; ++f) {
    // The transform overwrote the buffer, and the 96 places after the frame must be zero again.
    std::fill(buf.begin(), buf.end(), 0.0);
    for (int n = 0; n < kFrame; ++n)
      buf[n] = s[offset + f * kFrame + n] * (0.5 - 0.5 * std::cos(2 * kPi * n / (kFrame - 1)));
    fft(buf);
    // The input is real, so the upper half of the spectrum mirrors the lower and 129 bins are
    // enough.
    for (int k = 0; k <= kFft / 2; ++k) out[f][k] = std::norm(buf[k]);
  }
  return out;
}

}  // namespace

QualityFigures measureQuality(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
  QualityFigures q;
  const auto eRef = energyEnvelope(ref), eTest = energyEnvelope(test);
  if (eTest.size() <= kMaxLag || eRef.empty()) return q;
  // The length is the same for every delay, so the scores compare alike and even the largest delay
  // stays inside the test envelope.
  const size_t n = std::min(eRef.size(), eTest.size() - kMaxLag);
  double best = -2;
  for (int d = 0; d <= kMaxLag; ++d) {
    const double c = pearson(eRef.data(), eTest.data() + d, n);
    // Only a strictly better score moves the delay, so the smallest wins a tie. The start of -2
    // lies below any correlation.
    if (c > best) best = c, q.delay = d;
  }
  const size_t aligned = test.size() - q.delay;
  const int F = static_cast<int>(std::min(ref.size(), aligned) / kFrame);
  q.frames = F;
  std::vector<double> er(F), et(F);
  for (int f = 0; f < F; ++f) {
    double a = 0, b = 0;
    for (int i = 0; i < kFrame; ++i) {
      a += static_cast<double>(ref[f * kFrame + i]) * ref[f * kFrame + i];
      const double t = test[q.delay + f * kFrame + i];
      b += t * t;
    }
    er[f] = 10 * std::log10(1 + a / kFrame);
    et[f] = 10 * std::log10(1 + b / kFrame);
  }
  const double maxE = *std::max_element(er.begin(), er.end());
  std::vector<int> active;
  // Active means less than 40 dB below the loudest reference frame. The test signal has no say, so
  // a codec that mutes speech cannot drop those frames from the averages.
  for (int f = 0; f < F; ++f)
    if (er[f] > maxE - 40) active.push_back(f);
  q.activeFrames = static_cast<int>(active.size());
  q.corrAll = pearson(er.data(), et.data(), F);
  std::vector<double> ar, at;
  // A positive level difference means that the test is louder.
  for (int f : active) ar.push_back(er[f]), at.push_back(et[f]), q.levelDiffDb += et[f] - er[f];
  q.corrActive = pearson(ar.data(), at.data(), ar.size());
  q.levelDiffDb /= std::max<size_t>(1, active.size());

  const auto pr = framePowers(ref, 0, F), pt = framePowers(test, q.delay, F);
  // Bins are 8000 / 256 = 31.25 Hz apart, so 4 to 121 span 125 Hz to about 3781 Hz.
  const int k0 = 4, k1 = 121;
  double maxP = 0;
  for (const auto& fr : pr)
    for (int k = k0; k <= k1; ++k) maxP = std::max(maxP, fr[k]);
  // The floor lies 80 dB under the strongest reference bin and is applied to both signals, so
  // near-silent bins cannot give huge differences.
  const double floorP = 1e-8 * maxP;
  auto mel = [](double f) { return 2595 * std::log10(1 + f / 700); };
  auto imel = [](double m) { return 700 * (std::pow(10, m / 2595) - 1); };
  double edges[17];
  // 17 edges bound 16 bands of equal width on the mel scale, from 100 to 3800 Hz.
  for (int b = 0; b <= 16; ++b) edges[b] = imel(mel(100) + (mel(3800) - mel(100)) * b / 16);
  auto bandPowers = [&](const std::vector<double>& p, double* out) {
    for (int b = 0; b < 16; ++b) {
      out[b] = 0;
      for (int k = 0; k <= kFft / 2; ++k) {
        const double f = 8000.0 * k / kFft;
        // The upper edge is excluded, so a bin on an edge counts in one band only.
        if (f >= edges[b] && f < edges[b + 1]) out[b] += p[k];
      }
    }
  };
  double maxBand = 0;
  for (const auto& fr : pr) {
    double bp[16];
    bandPowers(fr, bp);
    for (double v : bp) maxBand = std::max(maxBand, v);
  }
  const double floorBand = 1e-8 * maxBand;
  for (int f : active) {
    double s = 0;
    for (int k = k0; k <= k1; ++k) {
      const double d =
          10 * std::log10(std::max(pr[f][k], floorP)) - 10 * std::log10(std::max(pt[f][k], floorP));
      s += d * d;
    }
    q.lsdFftDb += std::sqrt(s / (k1 - k0 + 1));
    double br[16], bt[16], d[16], mean = 0;
    bandPowers(pr[f], br);
    bandPowers(pt[f], bt);
    for (int b = 0; b < 16; ++b) {
      d[b] = 10 * std::log10(std::max(br[b], floorBand)) - 10 * std::log10(std::max(bt[b], floorBand));
      mean += d[b] / 16;
    }
    double s1 = 0, s2 = 0;
    // Taking off the mean removes a plain gain: a test 6 dB quieter in every band gives 6 dB in
    // the first figure and 0 in the second.
    for (int b = 0; b < 16; ++b) s1 += d[b] * d[b], s2 += (d[b] - mean) * (d[b] - mean);
    q.lsdMelDb += std::sqrt(s1 / 16);
    q.lsdMelGainRemovedDb += std::sqrt(s2 / 16);
  }
  const double na = std::max<size_t>(1, active.size());
  q.lsdFftDb /= na, q.lsdMelDb /= na, q.lsdMelGainRemovedDb /= na;
  return q;
}
