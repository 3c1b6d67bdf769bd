// Mapping between the eight frame-vector words u0..u7 and the quantiser
// indices b0..b_(L+2) of one voice frame.
#pragma once
#include <cstdint>

namespace imbe {

constexpr int kWordsPerFrame = 8;
constexpr int kMaxIndices = 59;  // b0..b_(L+2) for L = 56
constexpr int kMaxValidPitchIndex = 207;

struct FrameIndices {
  int L = 0;                     // 0 when b0 carries no pitch
  uint16_t b[kMaxIndices] = {};  // b[0..L+2]
};

// b0 from its fixed positions (u0 bits 11..6, u7 bits 2..1); valid for every L.
int pitchIndexOf(const uint16_t u[kWordsPerFrame]);

// Unpacks every index. Returns false (and sets only b[0], L = 0) when b0 is
// not a pitch value. High bits outside each word's width are ignored.
bool unpackFrame(const uint16_t u[kWordsPerFrame], FrameIndices& out);

// Packs b[0..L+2] into the eight words; index bits beyond each index's width
// are ignored because only the listed bits are read.
void packFrame(const FrameIndices& in, uint16_t u[kWordsPerFrame]);

}  // namespace imbe
