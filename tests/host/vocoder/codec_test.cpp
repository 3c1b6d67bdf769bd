/*
 * Checks the codec by its sound and not by exact samples: levels are compared in decibels over
 * whole clips, and silence by its peak. Decoders carry state from frame to frame, so the order of
 * decode calls matters within each test. The last test also covers state outside the decoders, the
 * random generator that they share.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "imbe_stream.h"
#include "shared_random.h"
#include "vector_files.h"

namespace {

// Mean power in decibels. The added 1 keeps the logarithm finite, so pure silence gives 0 dB and a
// constant 1000 gives about 60 dB. n must not be zero.
double energyDb(const int16_t* x, size_t n) {
  double e = 0.0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(1.0 + e / static_cast<double>(n));
}

// One decoder runs through all frames because each frame builds on the one before; frame f fills
// the 160 samples from 160 * f.
std::vector<int16_t> decodeAll(const std::vector<vectors::FrameVector>& fv) {
  imbe::Decoder decoder;
  std::vector<int16_t> out(fv.size() * 160);
  for (size_t f = 0; f < fv.size(); ++f) decoder.decode(fv[f].data(), out.data() + 160 * f);
  return out;
}

TEST(Codec, DecodedSpeechKeepsTheInputLevel) {
  const auto input = vectors::readRaw("speech.raw");
  const auto output = decodeAll(vectors::readFrameVectors("speech.fv"));
  EXPECT_NEAR(energyDb(output.data(), output.size()), energyDb(input.data(), input.size()), 1.0);
}

TEST(Codec, RoundTripKeepsTheInputLevel) {
  const auto input = vectors::readRaw("speech.raw");
  imbe::ImbeStream stream;
  std::vector<int16_t> output;
  int16_t pcm[160], out[160];
  uint16_t u[8];
  // Only whole frames are coded; a shorter rest at the end of the input is left out of the output.
  for (size_t at = 0; at + 160 <= input.size(); at += 160) {
    for (int n = 0; n < 160; ++n) pcm[n] = input[at + n];
    stream.encode(pcm, u);
    EXPECT_EQ(u[7] & 1, 0) << "the last bit is written as 0";
    stream.decode(u, out);
    output.insert(output.end(), out, out + 160);
  }
  EXPECT_NEAR(energyDb(output.data(), output.size()), energyDb(input.data(), input.size()), 1.0);
}

TEST(Codec, SilenceInGivesSilenceOut) {
  imbe::ImbeStream stream;
  int16_t pcm[160] = {}, out[160];
  uint16_t u[8];
  double worst = 0;
  for (int f = 0; f < 20; ++f) {
    stream.encode(pcm, u);
    stream.decode(u, out);
    for (int16_t s : out) worst = std::max(worst, std::fabs(static_cast<double>(s)));
  }
  EXPECT_LT(worst, 64.0);
}

// Non-pitch frames: a repeat still sounds; the silence code glides out within
// one frame, after which the output is exactly zero.
TEST(Codec, NonPitchFramesEndInSilence) {
  const auto fv = vectors::readFrameVectors("special_b0.fv");
  const vectors::FrameVector valid = fv[0], invalid = fv[3], silence = fv[1];
  imbe::Decoder decoder;
  // Each call advances the one captured decoder, so the calls below form a single sequence and
  // cannot be reordered. The invalid frame needs valid ones before it to have something to repeat.
  auto peakOf = [&](const vectors::FrameVector& frame) {
    int16_t out[160];
    decoder.decode(frame.data(), out);
    int p = 0;
    for (int16_t s : out) p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
  };
  EXPECT_GT(peakOf(valid), 0);
  EXPECT_GT(peakOf(valid), 0);
  EXPECT_GT(peakOf(invalid), 0) << "a repeat still sounds";
  peakOf(silence);
  EXPECT_EQ(peakOf(silence), 0);
  EXPECT_GT(peakOf(valid), 0) << "speech resumes after silence";
}

// Garbage on the air must not poison the decoder's state (a NaN or a runaway
// filter would leave later speech silent or loud): the speech that follows
// keeps its level. The fuzz target covers crashes and undefined behaviour.
TEST(Codec, SpeechAfterArbitraryWordsKeepsItsLevel) {
  const auto speech = vectors::readFrameVectors("speech.fv");
  imbe::Decoder decoder;
  // A fixed start value makes the garbage the same on each run, so a failure can be reproduced.
  uint32_t x = 12345;
  int16_t out[160];
  for (int f = 0; f < 3000; ++f) {
    uint16_t u[8];
    for (auto& w : u) {
      x = x * 1103515245u + 12345u;
      // Takes the upper half because the low bits of such a generator repeat after short periods.
      w = static_cast<uint16_t>(x >> 16);
    }
    decoder.decode(u, out);
  }
  std::vector<int16_t> after(speech.size() * 160);
  for (size_t f = 0; f < speech.size(); ++f) decoder.decode(speech[f].data(), after.data() + 160 * f);
  // The baseline is the same speech through a new decoder, not the original input, so the
  // difference shows only what the garbage left behind.
  const auto fresh = decodeAll(speech);
  EXPECT_NEAR(energyDb(after.data(), after.size()), energyDb(fresh.data(), fresh.size()), 1.0);
}

TEST(Codec, SharedGeneratorMakesStreamsDependOnEachOther) {
  const auto fv = vectors::readFrameVectors("L9_unvoiced.fv");
  auto run = [&](bool otherActive) {
    // Every run starts from the same generator state; otherwise the two runs without the second
    // decoder would already differ.
    imbe::reseedSharedRandom(1);
    imbe::Decoder a, b;
    std::vector<int16_t> out(160);
    std::vector<int16_t> all;
    for (const auto& frame : fv) {
      // The other decoder goes first and draws from the shared generator, which shifts the numbers
      // left for a. Its output is overwritten at once; only a's samples are kept.
      if (otherActive) b.decode(frame.data(), out.data());
      a.decode(frame.data(), out.data());
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  };
  EXPECT_EQ(run(false), run(false)) << "same generator sequence, same output";
  EXPECT_NE(run(false), run(true));
}

}  // namespace
