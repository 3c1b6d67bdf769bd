// Objective quality on the shared test speech, against the figures of the
// reference implementation's own round trip (band distance 5.94 dB with gain
// removed, active log-energy correlation 0.937, level about the input's).
#include <gtest/gtest.h>

#include "imbe_stream.h"
#include "quality_measure.h"
#include "vector_files.h"

namespace {

std::vector<int16_t> decodeReferenceBits() {
  const auto fv = vectors::readFrameVectors("speech.fv");
  imbe::Decoder decoder;
  std::vector<int16_t> out(fv.size() * 160);
  for (size_t f = 0; f < fv.size(); ++f) decoder.decode(fv[f].data(), out.data() + 160 * f);
  return out;
}

std::vector<int16_t> roundTrip(const std::vector<int16_t>& speech) {
  imbe::ImbeStream stream;
  std::vector<int16_t> out;
  int16_t pcm[160], decoded[160];
  uint16_t u[8];
  for (size_t at = 0; at < speech.size(); at += 160) {
    for (int n = 0; n < 160; ++n) pcm[n] = at + n < speech.size() ? speech[at + n] : 0;
    stream.encode(pcm, u);
    stream.decode(u, decoded);
    out.insert(out.end(), decoded, decoded + 160);
  }
  return out;
}

TEST(Quality, DecoderOnReferenceBitsIsAtLeastAsGoodAsTheReferenceDecoder) {
  const auto speech = vectors::readRaw("speech.raw");
  const QualityFigures q = measureQuality(speech, decodeReferenceBits());
  EXPECT_LE(q.lsdMelGainRemovedDb, 5.94);
  EXPECT_GE(q.corrActive, 0.93);
  EXPECT_NEAR(q.levelDiffDb, 0.0, 1.0);
}

TEST(Quality, OwnRoundTripBeatsTheReferenceRoundTrip) {
  const auto speech = vectors::readRaw("speech.raw");
  const QualityFigures q = measureQuality(speech, roundTrip(speech));
  EXPECT_LT(q.lsdMelGainRemovedDb, 5.94);
  EXPECT_GT(q.corrActive, 0.937);
  EXPECT_NEAR(q.levelDiffDb, 0.0, 1.0);
}

// The measure itself, on a signal whose answer is known: the input delayed.
TEST(Quality, MeasureFindsADelayedCopyPerfect) {
  const auto speech = vectors::readRaw("speech.raw");
  std::vector<int16_t> delayed(300, 0);
  delayed.insert(delayed.end(), speech.begin(), speech.end());
  const QualityFigures q = measureQuality(speech, delayed);
  EXPECT_EQ(q.delay, 300);
  EXPECT_NEAR(q.corrActive, 1.0, 1e-9);
  EXPECT_NEAR(q.levelDiffDb, 0.0, 1e-9);
  EXPECT_NEAR(q.lsdMelGainRemovedDb, 0.0, 1e-9);
}

}  // namespace
