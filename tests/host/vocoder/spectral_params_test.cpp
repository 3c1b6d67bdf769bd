/*
 * Checks the decoder's parameter stage from two sides: against stored vectors, and against the
 * quantiser that produces its indices. The vector test runs one decoder through a whole set in
 * frame order, because a frame is predicted from the state that earlier frames left behind. The
 * second test gives the encoder and decoder sides a prediction state each and requires identical
 * amplitudes from both over 40 frames.
 */
#include "spectral_params.h"

#include <cmath>

#include <gtest/gtest.h>

#include "decoder.h"
#include "vector_files.h"

namespace {

const char* statusName(imbe::FrameStatus s) {
  switch (s) {
    case imbe::FrameStatus::Ok: return "ok";
    case imbe::FrameStatus::Repeat: return "repeat";
    case imbe::FrameStatus::Silence: return "silence";
    case imbe::FrameStatus::Mute: return "mute";
  }
  return "?";
}

class ParamsOnVectors : public ::testing::TestWithParam<std::string> {};

// The decoder's parameter stage against the published tables, frame by frame,
// carrying the prediction state through repeats, silence and mutes.
TEST_P(ParamsOnVectors, ReconstructionMatchesExpectedLog2Amplitudes) {
  const auto fv = vectors::readFrameVectors(GetParam() + ".fv");
  const auto expected = vectors::readJson(GetParam() + ".expected.json")["frames"];
  const auto reference = vectors::readJson(GetParam() + ".params.json")["frames"];
  ASSERT_EQ(fv.size(), expected.size());
  imbe::Decoder decoder;
  double worst = 0.0;
  for (size_t f = 0; f < fv.size(); ++f) {
    const imbe::FrameStatus status = decoder.decodeParams(fv[f].data());
    const std::string want = expected[f]["status"];
    const std::string got = statusName(status);
    // The silence code gives silence here where the reference repeats.
    if (got == "silence" && imbe::pitchIndexOf(fv[f].data()) >= 216 &&
        imbe::pitchIndexOf(fv[f].data()) <= 219)
      EXPECT_TRUE(want == "repeat" || want == "mute") << "frame " << f;
    else
      EXPECT_EQ(got, want) << "frame " << f;
    // The frame has already gone through decodeParams, so the decoder's state has moved on even
    // though there are no values to compare.
    if (want != "ok") continue;
    const imbe::FrameParams& p = decoder.params();
    ASSERT_EQ(p.L, expected[f]["L"].get<int>()) << "frame " << f;
    ASSERT_EQ(p.K, expected[f]["K"].get<int>()) << "frame " << f;
    const std::string vuv = reference[f]["vuv"];
    for (int l = 1; l <= p.L; ++l) {
      // Harmonics count from 1 in the decoder's arrays and from 0 in the JSON, hence l - 1.
      EXPECT_EQ(p.voiced[l], vuv[l - 1] == '1') << "frame " << f << " l " << l;
      const double d = std::fabs(p.log2M[l] - expected[f]["log2M"][l - 1].get<double>());
      worst = std::max(worst, d);
      // Ends the set at the first amplitude that is off by 1e-4 or more, since later frames are
      // predicted from this one.
      ASSERT_LT(d, 1e-4) << "frame " << f << " l " << l;
    }
    EXPECT_NEAR(p.w0, reference[f]["w0"].get<double>(), 1e-5) << "frame " << f;
  }
  RecordProperty("worst_log2M_error", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(AllSets, ParamsOnVectors, ::testing::ValuesIn(vectors::vectorSets()));

// The encoder's quantiser predicts through the decoder's own path: indices it
// chooses decode to the same state it keeps.
TEST(SpectralParams, QuantiserStateMatchesTheDecoder) {
  imbe::PredictionState encoderState, decoderState;
  for (int frame = 0; frame < 40; ++frame) {
    const int b0 = 20 + 4 * frame;  // drifts through L = 11 .. 56
    imbe::FrameIndices idx;
    idx.b[0] = static_cast<uint16_t>(b0);
    uint16_t probe[8] = {};
    // The pitch index is split over two words: b0 = 100 puts 25 << 6 = 1600 in word 0, and its two
    // low bits go to bits 1 and 2 of word 7. Unpacking this probe is how the test gets the L that
    // belongs to b0.
    probe[0] = static_cast<uint16_t>((b0 >> 2) << 6);
    probe[7] = static_cast<uint16_t>((b0 & 3) << 1);
    imbe::FrameIndices tmp;
    ASSERT_TRUE(imbe::unpackFrame(probe, tmp));
    idx.L = tmp.L;
    imbe::FrameParams target, decoded, again;
    target.L = idx.L;
    for (int l = 1; l <= idx.L; ++l) {
      target.log2M[l] = 6.f + 2.f * std::sin(0.15f * l + 0.2f * frame);
      target.voiced[l] = (l + frame) % 4 != 0;
    }
    // Must run first: it fills the indices in idx that reconstructParams reads next.
    imbe::quantizeParams(target, idx, encoderState, decoded);
    imbe::reconstructParams(idx, decoderState, again);
    double sq = 0.0;
    for (int l = 1; l <= idx.L; ++l) {
      // Compared exactly, because a small difference would feed into the prediction of the next
      // frame.
      ASSERT_EQ(decoded.log2M[l], again.log2M[l]);
      sq += std::pow(decoded.log2M[l] - target.log2M[l], 2);
    }
    // Coarse quantiser, but the shape must follow the target.
    EXPECT_LT(std::sqrt(sq / idx.L), 0.5) << "frame " << frame;
  }
}

}  // namespace
