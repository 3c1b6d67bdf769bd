// One voice stream: the encoder's and the decoder's state side by side.
#pragma once
#include "decoder.h"
#include "encoder.h"

namespace imbe {

struct ImbeStream {
  Encoder encoder;
  Decoder decoder;
  void encode(const int16_t pcm[kSamplesPerFrame], uint16_t u[kWordsPerFrame]) { encoder.encode(pcm, u); }
  void decode(const uint16_t u[kWordsPerFrame], int16_t pcm[kSamplesPerFrame]) { decoder.decode(u, pcm); }
};

}  // namespace imbe
