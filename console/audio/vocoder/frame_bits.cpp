/*
 * Walks the 88 transmission positions in both directions, mapping each to a word bit and, through
 * the table for L, to an index bit. Unpacking therefore has to derive L from b0 first, while
 * packing relies on the L its caller set.
 */
#include "frame_bits.h"

#include "imbe_tables.h"

namespace imbe {
namespace {

constexpr int kWordWidth[kWordsPerFrame] = {12, 12, 12, 12, 11, 11, 11, 7};
constexpr int kWordStart[kWordsPerFrame] = {0, 12, 24, 36, 48, 59, 70, 81};

// Transmission position p (0..87) -> (word, bit within word).
struct WordBit {
  uint8_t word;
  uint8_t bit;
};

constexpr WordBit wordBitOf(int p) {
  int w = kWordsPerFrame - 1;
  while (kWordStart[w] > p) --w;
  // Each word is filled from its top bit down: p = 13 is offset 1 in word 1, so its bit is 12 - 1
  // - 1 = 10.
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(kWordWidth[w] - 1 - (p - kWordStart[w]))};
}

}  // namespace

int pitchIndexOf(const uint16_t u[kWordsPerFrame]) {
  // The upper six bits come from u0 and the lower two from u7: 50 and 1 make 50 * 4 + 1 = 201.
  return (((u[0] >> 6) & 0x3F) << 2) | ((u[7] >> 1) & 0x3);
}

bool unpackFrame(const uint16_t u[kWordsPerFrame], FrameIndices& out) {
  out = FrameIndices{};
  const int b0 = pitchIndexOf(u);
  out.b[0] = static_cast<uint16_t>(b0);
  if (b0 > kMaxValidPitchIndex) return false;
  const int L = tables::kPitch[b0].L;
  out.L = L;
  const tables::PerL& layout = tables::perL(L);
  for (int p = 0; p < tables::kFrameBits; ++p) {
    const WordBit wb = wordBitOf(p);
    const unsigned bit = (u[wb.word] >> wb.bit) & 1u;
    const tables::BitSource src = layout.bitOrder[p];
    out.b[src.param] = static_cast<uint16_t>(out.b[src.param] | (bit << src.bit));
  }
  return true;
}

void packFrame(const FrameIndices& in, uint16_t u[kWordsPerFrame]) {
  for (int w = 0; w < kWordsPerFrame; ++w) u[w] = 0;
  // in.L must lie in 9..56, since perL indexes its table without a range check.
  const tables::PerL& layout = tables::perL(in.L);
  for (int p = 0; p < tables::kFrameBits; ++p) {
    const WordBit wb = wordBitOf(p);
    const tables::BitSource src = layout.bitOrder[p];
    const unsigned bit = (in.b[src.param] >> src.bit) & 1u;
    u[wb.word] = static_cast<uint16_t>(u[wb.word] | (bit << wb.bit));
  }
}

}  // namespace imbe
