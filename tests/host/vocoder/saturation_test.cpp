// Full-scale output: the codec on random vectors, bit errors and loud input
// (bounds from the reference decoder's figures), and the synthesis on single
// loud frames that show why it stays below full scale.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "saturation_measure.h"
#include "shared_random.h"
#include "synthesis.h"
#include "vector_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Saturation, CodecStaysBelowTheReferenceFigures) {
  const auto speech = vectors::readRaw("speech.raw");
  const auto fv = vectors::readFrameVectors("speech.fv");
  for (const auto& c : saturation::cases(speech, fv, 1000000)) {
    const saturation::Figures f = c.run();
    std::printf("%-40s %.5f %% (%lld samples) at full scale, longest run %d, peak %d\n", c.name.c_str(),
                100.0 * f.share(), f.atFullScale, f.longestRun, f.peak);
    EXPECT_LE(f.share(), c.maxShare) << c.name;
    EXPECT_LE(f.longestRun, c.maxRun) << c.name;
  }
}

imbe::SynthFrame flatFrame(double periodSamples, int L, float amplitude, bool voiced) {
  imbe::SynthFrame f;
  f.w0 = static_cast<float>(2.0 * kPi / periodSamples);
  f.L = L;
  for (int l = 1; l <= L; ++l) {
    f.voiced[l] = voiced;
    f.amplitude[l] = amplitude;
  }
  return f;
}

TEST(Saturation, LoudFramesAreScaledBelowFullScaleNotSilenced) {
  const struct {
    const char* name;
    imbe::SynthFrame even, odd;  // alternating frames
    int minPeak;                 // the level the bound leaves
  } cases[] = {
      // Harmonics locked in phase peak at the sum of their amplitudes: 90000.
      {"45 voiced harmonics of 2000", flatFrame(100, 45, 2000.f, true), flatFrame(100, 45, 2000.f, true),
       25000},
      // Within the limit on their own (sum 28000); a fade that adds the two
      // frames' weights past one at mid-frame, where they meet in phase, clips.
      {"pitch jumps between frames near the limit", flatFrame(100, 40, 700.f, true),
       flatFrame(75, 40, 700.f, true), 20000},
      // Noise at this level would have a deviation of about 2.7 times full scale.
      {"12 unvoiced bands of 30000", flatFrame(30, 12, 30000.f, false), flatFrame(30, 12, 30000.f, false),
       15000},
  };
  for (const auto& c : cases) {
    imbe::reseedSharedRandom();
    imbe::Synthesizer synth;
    saturation::Counter counter;
    int16_t out[imbe::kSamplesPerFrame];
    for (int frame = 0; frame < 100; ++frame) {
      synth.synthesize(frame % 2 ? c.odd : c.even, out);
      counter.add(out, imbe::kSamplesPerFrame);
    }
    EXPECT_EQ(counter.figures().atFullScale, 0) << c.name;
    EXPECT_GE(counter.figures().peak, c.minPeak) << c.name;
  }
}

}  // namespace
