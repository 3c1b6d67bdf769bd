// Speech synthesis from the model parameters: harmonic oscillators for voiced
// harmonics (phase carried from frame to frame) and shaped noise for unvoiced
// ones, both gliding from the previous frame to this one over 160 samples.
#pragma once
#include <cstdint>

#include "spectral_params.h"

namespace imbe {

constexpr int kSamplesPerFrame = 160;
// Model amplitude units to 16-bit sample units; the analysis divides by it.
constexpr float kModelToSampleGain = 2.3f;
// Width, in bins of a 512-point transform, at which an unvoiced band has the
// power of a voiced harmonic of the same amplitude (power grows with the width).
constexpr float kNoiseReferenceBins = 5.f;

struct SynthFrame {
  float w0 = 0.f;
  int L = 0;  // 0 for a silent frame
  bool voiced[kMaxHarmonics + 1] = {};
  float amplitude[kMaxHarmonics + 1] = {};  // linear, after enhancement
};

class Synthesizer {
 public:
  Synthesizer() { reset(); }
  void reset();
  // Scales a frame that would sound louder than full scale down as a whole.
  void synthesize(const SynthFrame& requested, int16_t out[kSamplesPerFrame]);

 private:
  void addVoiced(const SynthFrame& frame, float* out);
  void addUnvoiced(const SynthFrame& frame, float* out);

  SynthFrame prev_;
  uint32_t phase_[kMaxHarmonics + 1];  // oscillator phases, 2^32 per turn
  float noiseTail_[kSamplesPerFrame];  // second half of the last noise segment
};

}  // namespace imbe
