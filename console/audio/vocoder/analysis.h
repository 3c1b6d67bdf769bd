// Speech analysis of the encoder: pitch with tracking, voicing per band and
// spectral amplitudes, from a short history of the input.
#pragma once
#include <cstdint>

#include "frame_bits.h"
#include "spectral_params.h"
#include "synthesis.h"

namespace imbe {

class SpeechAnalyzer {
 public:
  static constexpr int kHistory = 3 * kSamplesPerFrame;
  static constexpr int kCentre = 2 * kSamplesPerFrame;  // one frame of look-ahead

  SpeechAnalyzer() { reset(); }
  void reset();

  // Takes 160 new samples and describes the speech around kCentre: sets b0
  // and L in idx, and w0, L, K, voicing and log2 amplitudes in target.
  void analyze(const int16_t pcm[kSamplesPerFrame], FrameIndices& idx, FrameParams& target);

 private:
  float estimatePeriod(float& strength);
  void estimateSpectrum(FrameParams& target, float strength);

  float history_[kHistory];
  float hpIn_ = 0.f, hpOut_ = 0.f;
  float prevPeriod_ = 0.f;  // 0 while no voiced frame is being tracked
};

}  // namespace imbe
