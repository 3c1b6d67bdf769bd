// In-place radix-2 complex FFT of a fixed size; tables are built once so a
// transform allocates nothing.
#pragma once
#include <complex>
#include <vector>

namespace imbe {

class Fft {
 public:
  explicit Fft(int size);
  int size() const { return n_; }
  // Forward: X(k) = sum x(n) e^{-j 2 pi k n / N}. Inverse: no 1/N scaling.
  void forward(std::complex<float>* data) const { run(data, false); }
  void inverse(std::complex<float>* data) const { run(data, true); }

  static const Fft& of256();
  static const Fft& of512();

 private:
  void run(std::complex<float>* data, bool inverse) const;
  int n_;
  std::vector<int> bitReverse_;
  std::vector<std::complex<float>> twiddle_;
};

}  // namespace imbe
