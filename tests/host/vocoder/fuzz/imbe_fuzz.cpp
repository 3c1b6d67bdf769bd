// Fuzz target of the vocoder module. The first byte picks the input shape:
//   0: a frame-vector packet (uint32 little-endian N, then N frames of 8 words),
//      checked like the console's reader and decoded frame by frame;
//   1: a bare sequence of 8-word frames fed to one decoder;
//   2: PCM samples encoded and decoded again through imbe_codec.
// Everything else in the data is taken as it comes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imbe_module.h"

namespace {

constexpr uint32_t kMaxPacketFrames = 500;

int16_t word(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void decodeFrames(int32_t h, const uint8_t* data, size_t frames) {
  int16_t fv[8], pcm[160];
  for (size_t f = 0; f < frames; ++f) {
    for (int w = 0; w < 8; ++w) fv[w] = word(data + 16 * f + 2 * w);
    imbe_decode(h, fv, pcm);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  ++data, --size;
  const int32_t h = imbe_create();
  if (h < 0) return 0;
  if (mode == 0) {
    if (size >= 4) {
      const uint32_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
      if (n <= kMaxPacketFrames && size - 4 >= 16ull * n) decodeFrames(h, data + 4, n);
    }
  } else if (mode == 1) {
    decodeFrames(h, data, size / 16);
  } else {
    int16_t pcm[160], out[160];
    for (size_t at = 0; at + 320 <= size; at += 320) {
      for (int n = 0; n < 160; ++n) pcm[n] = word(data + at + 2 * n);
      imbe_codec(h, pcm, out);
    }
  }
  imbe_destroy(h);
  return 0;
}
