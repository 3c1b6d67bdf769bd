// Frame encoder of one voice stream: analysis, quantisation against the
// decoder's own reconstruction, and packing into the frame vector.
#pragma once
#include <cstdint>

#include "analysis.h"
#include "frame_bits.h"
#include "spectral_params.h"

namespace imbe {

class Encoder {
 public:
  Encoder() { reset(); }
  void reset();
  void encode(const int16_t pcm[kSamplesPerFrame], uint16_t u[kWordsPerFrame]);

 private:
  SpeechAnalyzer analyzer_;
  PredictionState prediction_;
};

}  // namespace imbe
