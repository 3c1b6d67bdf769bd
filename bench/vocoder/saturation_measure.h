// Full-scale output of the codec on inputs that make a decoder squeal:
// random frame vectors, real frames with bit errors, and loud input sent
// through encode and decode. Shared by the saturation test and its bench.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace saturation {

using FrameVector = std::array<uint16_t, 8>;

struct Figures {
  long long samples = 0;
  long long atFullScale = 0;  // |s| >= 32767
  int longestRun = 0;         // consecutive samples at full scale, either sign
  int peak = 0;
  double share() const {
    return samples > 0 ? static_cast<double>(atFullScale) / static_cast<double>(samples) : 0.0;
  }
};

class Counter {
 public:
  void add(const int16_t* s, size_t n);
  const Figures& figures() const { return figures_; }

 private:
  Figures figures_;
  int run_ = 0;
};

// The 32-bit xorshift generator; the WebAssembly test uses the same one, so
// both see the same vectors and bit errors for a seed.
class Xorshift32 {
 public:
  explicit Xorshift32(uint32_t seed) : x_(seed ? seed : 1u) {}
  uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }

 private:
  uint32_t x_;
};

// Eight words of 16 random bits each (bits above a word's width included).
FrameVector randomVector(Xorshift32& rng);
// Flips each of the 88 information bits with the given probability.
void addBitErrors(FrameVector& v, double rate, Xorshift32& rng);

// Test signals at 8 kHz.
std::vector<int16_t> sine(double hz, double amplitude, int samples);
std::vector<int16_t> square(double hz, double amplitude, int samples);
std::vector<int16_t> scaledToPeak(const std::vector<int16_t>& s, double peak);

// One row of the table: how to produce the output and the bound it must keep.
struct Case {
  std::string name;
  double maxShare;  // fraction of samples at full scale
  int maxRun;
  std::function<Figures()> run;
};

// The cases over the test speech and its frame vectors; `randomFrames` sets
// the length of the random-vector case. The cases refer to both vectors,
// which must outlive them.
std::vector<Case> cases(const std::vector<int16_t>& speech, const std::vector<FrameVector>& speechFv,
                        int randomFrames);

}  // namespace saturation
