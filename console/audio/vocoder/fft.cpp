/*
 * Computes the transform iteratively: the constructor tabulates bit-reversed indices and half a
 * turn of twiddles, and each run reorders the data, then merges ever longer blocks in place. The
 * size must be a power of two.
 */
#include "fft.h"

#include <cmath>
#include <utility>

namespace imbe {

Fft::Fft(int size) : n_(size), bitReverse_(size), twiddle_(size / 2) {
  int bits = 0;
  while ((1 << bits) < size) ++bits;
  for (int i = 0; i < size; ++i) {
    int r = 0;
    // For size 8, i = 3 (011) gives r = 6 (110).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    bitReverse_[i] = r;
  }
  for (int k = 0; k < size / 2; ++k) {
    const double a = -2.0 * 3.14159265358979323846 * k / size;
    twiddle_[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
}

void Fft::run(std::complex<float>* x, bool inverse) const {
  // Comparing the two indices swaps each pair once; a second swap would undo the first.
  for (int i = 0; i < n_; ++i)
    if (i < bitReverse_[i]) std::swap(x[i], x[bitReverse_[i]]);
  for (int len = 2; len <= n_; len <<= 1) {
    const int half = len >> 1;
    // For 512 points and len = 8 the stride is 64, so k = 1 uses twiddle 64, an eighth of a turn.
    const int stride = n_ / len;
    for (int start = 0; start < n_; start += len) {
      for (int k = 0; k < half; ++k) {
        std::complex<float> w = twiddle_[k * stride];
        if (inverse) w = std::conj(w);
        const std::complex<float> a = x[start + k];
        // Written out: std::complex's operator* carries NaN checks that cost a call.
        const std::complex<float> y = x[start + k + half];
        const std::complex<float> b{y.real() * w.real() - y.imag() * w.imag(),
                                    y.real() * w.imag() + y.imag() * w.real()};
        x[start + k] = a + b;
        x[start + k + half] = a - b;
      }
    }
  }
}

const Fft& Fft::of256() {
  static const Fft f(256);
  return f;
}

const Fft& Fft::of512() {
  static const Fft f(512);
  return f;
}

}  // namespace imbe
