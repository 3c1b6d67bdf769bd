// Test-only WebAssembly build of the decoder's parameter stage, so the Node
// tests can check the compiled module against the shared vectors.
#include <cstdint>

#include "decoder.h"

namespace {
imbe::Decoder gDecoder;
}

extern "C" {

void probe_reset(void) { gDecoder.reset(); }

// Decodes the parameters of one frame. out: [status, L, K, w0, voiced(1..L)..., log2M(1..L)...]
// as floats; status 0 ok, 1 repeat, 2 silence, 3 mute.
void probe_decode_params(const int16_t* words, float* out) {
  uint16_t u[imbe::kWordsPerFrame];
  for (int i = 0; i < imbe::kWordsPerFrame; ++i) u[i] = static_cast<uint16_t>(words[i]);
  const imbe::FrameStatus status = gDecoder.decodeParams(u);
  const imbe::FrameParams& p = gDecoder.params();
  out[0] = static_cast<float>(static_cast<int>(status));
  out[1] = static_cast<float>(p.L);
  out[2] = static_cast<float>(p.K);
  out[3] = p.w0;
  for (int l = 1; l <= p.L; ++l) {
    out[3 + l] = p.voiced[l] ? 1.f : 0.f;
    out[3 + p.L + l] = p.log2M[l];
  }
}
}
