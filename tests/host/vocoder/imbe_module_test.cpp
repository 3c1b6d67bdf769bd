#include "imbe_module.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The slot table is module-wide: every test leaves it empty.
class ImbeModule : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int h = 0; h < imbe::kMaxInstances; ++h) imbe_destroy(h);
    imbe_reset_diag_counters();
  }
};

TEST_F(ImbeModule, SeventeenCreatesFillSixteenSlotsThenFail) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(imbe_create(), i);
  testing::internal::CaptureStderr();
  EXPECT_EQ(imbe_create(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[imbe_wasm] imbe_create: no free instance slots (max 16)\n");
  imbe_destroy(3);
  EXPECT_EQ(imbe_create(), 3);
  EXPECT_EQ(imbe_create(), -1);
}

TEST_F(ImbeModule, BadHandlesDoNothing) {
  ASSERT_EQ(imbe_create(), 0);
  const int16_t pcm[160] = {};
  for (int32_t handle : {-1, 16, 5, 1000, -2147483647 - 1}) {
    imbe_destroy(handle);
    int16_t fv[8];
    for (auto& w : fv) w = 0x5A5A;
    imbe_encode(handle, pcm, fv);
    for (int16_t w : fv) EXPECT_EQ(w, 0x5A5A) << handle;
    int16_t out[160];
    for (auto& s : out) s = 77;
    imbe_decode(handle, fv, out);
    imbe_codec(handle, pcm, out);
    for (int16_t s : out) EXPECT_EQ(s, 77) << handle;
  }
  EXPECT_EQ(imbe_get_codec_count(), 0u);
  // Slot 0 survived the bad destroys.
  EXPECT_EQ(imbe_create(), 1);
}

TEST_F(ImbeModule, SizesAndVersion) {
  EXPECT_EQ(imbe_sizeof_pcm(), 320);
  EXPECT_EQ(imbe_sizeof_frame_vector(), 16);
  EXPECT_STREQ(imbe_version(), "imbe_vocoder 1.0 (op25/gr-op25_repeater) WASM build");
}

// A harmonic-rich voice-like signal with a period of `period` samples; the
// phase runs on across calls so a change of period has no click.
void harmonicFrame(double period, double& phase, int16_t out[160]) {
  for (int n = 0; n < 160; ++n) {
    double s = 0.0;
    for (int h = 1; h * 8000.0 / period < 3500.0; ++h) s += std::cos(h * phase) / (1.0 + 0.3 * h);
    out[n] = static_cast<int16_t>(std::lround(2500.0 * s));
    phase = std::fmod(phase + 2.0 * M_PI / period, 2.0 * M_PI);
  }
}

int pitchBitsOf(int32_t handle, double period, double& t, int frames) {
  int16_t pcm[160], fv[8];
  for (int i = 0; i < frames; ++i) {
    harmonicFrame(period, t, pcm);
    imbe_encode(handle, pcm, fv);
  }
  return (static_cast<uint16_t>(fv[0]) >> 6) & 63;
}

// b0 = floor(2P - 39): a period of 100.25 samples codes the six top bits 40,
// 92.25 gives 36 (a change of a tenth: flagged) and 94.25 gives 37 (not).
// The analysis window spans two frames, so the 37 case glides in without a
// click (every step stays under a tenth) while the 36 case jumps.
TEST_F(ImbeModule, FrequencyFlagCountsChangesOfATenth) {
  struct Case {
    double newPeriod;
    int newBits;
    bool flagged;
  } cases[] = {{92.25, 36, true}, {94.25, 37, false}};
  auto switchPeriod = [](const Case& c, double& phase) {
    if (c.flagged) phase = 0.0;  // a hard jump to the new period
  };
  for (const Case& c : cases) {
    const int32_t h = imbe_create();
    ASSERT_GE(h, 0);
    double t = 0;
    int16_t pcm[160], out[160];
    harmonicFrame(100.25, t, pcm);
    imbe_reset_diag_counters();
    imbe_codec(h, pcm, out);
    EXPECT_EQ(imbe_get_freq_flag_count(), 0u) << "first pass has no previous value";
    for (int i = 0; i < 8; ++i) {
      harmonicFrame(100.25, t, pcm);
      imbe_codec(h, pcm, out);
    }
    // A separate stream with the same input shows the codes both sides produce.
    const int32_t probe = imbe_create();
    double tp = 0;
    ASSERT_EQ(pitchBitsOf(probe, 100.25, tp, 9), 40);
    imbe_destroy(probe);
    imbe_reset_diag_counters();
    switchPeriod(c, t);
    for (int i = 0; i < 8; ++i) {
      harmonicFrame(c.newPeriod, t, pcm);
      imbe_codec(h, pcm, out);
    }
    const int32_t probe2 = imbe_create();
    double tq = 0;
    ASSERT_EQ(pitchBitsOf(probe2, c.newPeriod, tq, 9), c.newBits);
    imbe_destroy(probe2);
    EXPECT_EQ(imbe_get_codec_count(), 8u);
    if (c.flagged)
      EXPECT_GE(imbe_get_freq_flag_count(), 1u) << c.newPeriod;
    else
      EXPECT_EQ(imbe_get_freq_flag_count(), 0u) << c.newPeriod;
    imbe_destroy(h);
  }
}

TEST_F(ImbeModule, DestroyResetsTheSlotsPreviousValue) {
  const int32_t h = imbe_create();
  double t = 0;
  int16_t pcm[160], out[160];
  for (int i = 0; i < 6; ++i) {
    harmonicFrame(100.25, t, pcm);
    imbe_codec(h, pcm, out);
  }
  imbe_destroy(h);
  ASSERT_EQ(imbe_create(), h);
  imbe_reset_diag_counters();
  double t2 = 0;
  harmonicFrame(60.25, t2, pcm);
  imbe_codec(h, pcm, out);
  EXPECT_EQ(imbe_get_freq_flag_count(), 0u);
  EXPECT_EQ(imbe_get_codec_count(), 1u);
}

}  // namespace
