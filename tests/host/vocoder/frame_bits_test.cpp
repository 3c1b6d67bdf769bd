/*
 * Checks the conversion between the eight words of a frame and its parameter indices. Recorded
 * frames are unpacked, compared with the reference values and packed again, which must restore the
 * words bit for bit. Hand-made words then cover what recordings may not: stray high bits and the
 * limits of the pitch index.
 */
#include "frame_bits.h"

#include <gtest/gtest.h>

#include "imbe_tables.h"
#include "vector_files.h"

namespace {

class FrameBitsOnVectors : public ::testing::TestWithParam<std::string> {};

// Every decoded frame of every vector set: unpacking gives the reference's b exactly,
// L, K and the voicing string match, and packing b gives the words back.
TEST_P(FrameBitsOnVectors, UnpackAndPackMatchTheReference) {
  const auto params = vectors::readJson(GetParam() + ".params.json");
  int checked = 0;
  for (const auto& frame : params["frames"]) {
    uint16_t u[8];
    for (int w = 0; w < 8; ++w) u[w] = frame["u"][w].get<uint16_t>();
    EXPECT_EQ(imbe::pitchIndexOf(u), frame["b0"].get<int>());
    imbe::FrameIndices idx;
    const bool valid = imbe::unpackFrame(u, idx);
    // 207 is the highest pitch index that unpacks; above it the function returns false and the
    // remaining checks are skipped.
    ASSERT_EQ(valid, frame["b0"].get<int>() <= 207) << "frame " << frame["frame"];
    if (!valid || !frame.contains("b") || frame["status"] != "ok") continue;
    const auto& b = frame["b"];
    const int L = frame["L"].get<int>();
    ASSERT_EQ(idx.L, L);
    ASSERT_EQ(static_cast<int>(b.size()), L + 3);
    for (int i = 0; i < L + 3; ++i)
      ASSERT_EQ(idx.b[i], b[i].get<int>()) << "frame " << frame["frame"] << " b" << i;
    EXPECT_EQ(imbe::tables::perL(L).K, frame["K"].get<int>());

    uint16_t packed[8];
    imbe::packFrame(idx, packed);
    for (int w = 0; w < 8; ++w) ASSERT_EQ(packed[w], u[w]) << "frame " << frame["frame"] << " u" << w;
    ++checked;
  }
  // Without this, a set whose frames were all skipped would pass without testing anything.
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(AllSets, FrameBitsOnVectors, ::testing::ValuesIn(vectors::vectorSets()));

TEST(FrameBits, HighBitsOutsideTheWordWidthsAreIgnored) {
  const uint16_t clean[8] = {43, 1449, 1397, 1365, 1813, 682, 1375, 112};
  uint16_t dirty[8];
  // These bits lie above the used widths: 12 bits in the first four words, 11 in the next three
  // and 7 in the last, 88 in all.
  const uint16_t junk[8] = {0xF000, 0xF000, 0xF000, 0xF000, 0xF800, 0xF800, 0xF800, 0xFF80};
  for (int w = 0; w < 8; ++w) dirty[w] = clean[w] | junk[w];
  imbe::FrameIndices a, b;
  ASSERT_TRUE(imbe::unpackFrame(clean, a));
  ASSERT_TRUE(imbe::unpackFrame(dirty, b));
  for (int i = 0; i < imbe::kMaxIndices; ++i) EXPECT_EQ(a.b[i], b.b[i]) << "b" << i;
}

TEST(FrameBits, PitchIndexClassesFollowTheTable) {
  struct Case {
    int b0;
    bool valid;
    int L;
  } cases[] = {{0, true, 9},    {3, true, 9},    {204, true, 56}, {207, true, 56},
               {208, false, 0}, {216, false, 0}, {255, false, 0}};
  for (const Case& c : cases) {
    uint16_t u[8] = {};
    // The index is split: its upper six bits go to bits 6 to 11 of the first word, its lower two
    // to bits 1 and 2 of the last. For 207 that is 51 and 3, giving 3264 and 6.
    u[0] = static_cast<uint16_t>((c.b0 >> 2) << 6);
    u[7] = static_cast<uint16_t>((c.b0 & 3) << 1);
    imbe::FrameIndices idx;
    EXPECT_EQ(imbe::unpackFrame(u, idx), c.valid) << c.b0;
    // The index is reported even when the frame is refused, while L is then 0.
    EXPECT_EQ(idx.b[0], c.b0);
    EXPECT_EQ(idx.L, c.L) << c.b0;
  }
}

}  // namespace
