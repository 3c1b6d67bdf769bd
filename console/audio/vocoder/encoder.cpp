/*
 * Order matters: analysis sets b0 and L, quantisation fills the other indices and advances
 * prediction_, and packing reads them all.
 */
#include "encoder.h"

namespace imbe {

void Encoder::reset() {
  analyzer_.reset();
  prediction_.reset();
}

void Encoder::encode(const int16_t pcm[kSamplesPerFrame], uint16_t u[kWordsPerFrame]) {
  FrameIndices idx;
  FrameParams target, decoded;
  analyzer_.analyze(pcm, idx, target);
  quantizeParams(target, idx, prediction_, decoded);
  packFrame(idx, u);
}

}  // namespace imbe
