/*
 * Runs the IMBE codec over hard inputs and counts how much of its output sits at full scale. A
 * case pairs its bounds with a deferred run: building the table decodes nothing, and each run
 * creates a new codec object, feeds it frame by frame and passes the output through one Counter,
 * whose figures it returns. Bit-stream cases use the decoder alone, loud signals go through encode
 * and decode. Fixed seeds keep the random vectors and bit errors the same on every run.
 */
#include "saturation_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "imbe_stream.h"
#include "shared_random.h"

namespace saturation {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Information bits per word: 4 * 12 + 3 * 11 + 7 = 88. They are the low bits of each word, so
// addBitErrors counts bit positions up from 0.
constexpr int kWordWidth[8] = {12, 12, 12, 12, 11, 11, 11, 7};
constexpr int kTestSamples = 2 * 8000;

// Bounds from the reference decoder's figures on the same inputs.
constexpr double kRandomShare = 0.027e-2;
// Percent times 1e-2: 0.009 percent allows 9 samples in 100000.
constexpr double kBitErrorShareUpTo5Percent = 0.009e-2;
constexpr double kBitErrorShareAt10Percent = 0.03e-2;
constexpr int kLongestRun = 8;

// Each case starts the module-wide noise generator afresh, so its figures do
// not depend on what ran before it.
Figures decodeStream(const std::function<bool(FrameVector&)>& nextFrame) {
  imbe::reseedSharedRandom();
  auto decoder = std::make_unique<imbe::Decoder>();
  Counter counter;
  FrameVector v;
  int16_t pcm[imbe::kSamplesPerFrame];
  while (nextFrame(v)) {
    decoder->decode(v.data(), pcm);
    counter.add(pcm, imbe::kSamplesPerFrame);
  }
  return counter.figures();
}

// One stream object handles the whole input, so any state it keeps carries over from frame to
// frame.
Figures roundTrip(const std::vector<int16_t>& input) {
  imbe::reseedSharedRandom();
  auto stream = std::make_unique<imbe::ImbeStream>();
  Counter counter;
  int16_t pcm[imbe::kSamplesPerFrame], out[imbe::kSamplesPerFrame];
  uint16_t u[imbe::kWordsPerFrame];
  for (size_t at = 0; at < input.size(); at += imbe::kSamplesPerFrame) {
    // A last partial frame is filled up with zeros, and the figures count that padding too.
    for (int n = 0; n < imbe::kSamplesPerFrame; ++n) pcm[n] = at + n < input.size() ? input[at + n] : 0;
    stream->encode(pcm, u);
    stream->decode(u, out);
    counter.add(out, imbe::kSamplesPerFrame);
  }
  return counter.figures();
}

// Rounds, then clamps: 32767.6 rounds to 32768 and is brought back to 32767. The clamp must come
// before the cast, because int16_t cannot hold a value beyond its range.
int16_t toSample(double v) {
  const double r = std::round(v);
  return static_cast<int16_t>(r > 32767.0 ? 32767.0 : (r < -32768.0 ? -32768.0 : r));
}

}  // namespace

void Counter::add(const int16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Widened to int because |-32768| is 32768, which int16_t cannot hold; peak can therefore
    // reach 32768.
    const int a = std::abs(static_cast<int>(s[i]));
    ++figures_.samples;
    if (a > figures_.peak) figures_.peak = a;
    if (a >= 32767) {
      ++figures_.atFullScale;
      // run_ outlives the call, so a run that crosses a frame boundary counts as one: 3 samples at
      // the end of a frame and 4 at the start of the next give 7.
      if (++run_ > figures_.longestRun) figures_.longestRun = run_;
    } else {
      run_ = 0;
    }
  }
}

FrameVector randomVector(Xorshift32& rng) {
  FrameVector v;
  for (auto& w : v) w = static_cast<uint16_t>(rng.next() >> 16);
  return v;
}

void addBitErrors(FrameVector& v, double rate, Xorshift32& rng) {
  // Scales the rate to the range of a 32-bit draw: 0.5 becomes 2^31, so about half of the draws
  // fall below it, and 0 flips nothing. The rate must stay below 1, since 2^32 does not fit in
  // uint32_t.
  const auto threshold = static_cast<uint32_t>(rate * 4294967296.0);
  // One draw per bit, flipped or not, so a frame uses 88 draws at any rate.
  for (int w = 0; w < 8; ++w)
    for (int bit = 0; bit < kWordWidth[w]; ++bit)
      if (rng.next() < threshold) v[w] = static_cast<uint16_t>(v[w] ^ (1u << bit));
}

std::vector<int16_t> sine(double hz, double amplitude, int samples) {
  std::vector<int16_t> s(samples);
  for (int n = 0; n < samples; ++n) s[n] = toSample(amplitude * std::sin(2.0 * kPi * hz * n / 8000.0));
  return s;
}

// At 200 Hz the period is 40 samples: 20 at +amplitude, then 20 at -amplitude.
std::vector<int16_t> square(double hz, double amplitude, int samples) {
  std::vector<int16_t> s(samples);
  const double period = 8000.0 / hz;
  for (int n = 0; n < samples; ++n)
    s[n] = toSample(std::fmod(n, period) < 0.5 * period ? amplitude : -amplitude);
  return s;
}

std::vector<int16_t> scaledToPeak(const std::vector<int16_t>& s, double peak) {
  // Starts at 1 so that silence does not divide by zero below.
  int maxAbs = 1;
  for (int16_t v : s) maxAbs = std::max(maxAbs, std::abs(static_cast<int>(v)));
  std::vector<int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = toSample(s[i] * peak / maxAbs);
  return out;
}

std::vector<Case> cases(const std::vector<int16_t>& speech, const std::vector<FrameVector>& speechFv,
                        int randomFrames) {
  std::vector<Case> table;
  table.push_back(
      {std::to_string(randomFrames) + " random vectors", kRandomShare, kLongestRun, [randomFrames] {
         // The generator and the counter live inside the run, so calling it again repeats the same
         // vectors.
         Xorshift32 rng(0x1f2e3d4cu);
         int left = randomFrames;
         return decodeStream([&](FrameVector& v) {
           if (left-- <= 0) return false;
           v = randomVector(rng);
           return true;
         });
       }});
  const struct {
    double rate;
    uint32_t seed;
    double maxShare;
  } bitErrors[] = {
      {0.0, 1u, 0.0},
      {1e-3, 1001u, kBitErrorShareUpTo5Percent},
      {1e-2, 1002u, kBitErrorShareUpTo5Percent},
      {5e-2, 1003u, kBitErrorShareUpTo5Percent},
      {1e-1, 1004u, kBitErrorShareAt10Percent},
  };
  for (const auto& e : bitErrors) {
    char name[64];
    if (e.rate > 0.0)
      std::snprintf(name, sizeof name, "speech.fv, bit errors %g", e.rate);
    else
      std::snprintf(name, sizeof name, "speech.fv, no bit errors");
    // e is copied because bitErrors ends with this function. A share bound of 0 also sets the run
    // bound to 0, so no sample may reach full scale.
    table.push_back({name, e.maxShare, e.maxShare > 0.0 ? kLongestRun : 0, [&speechFv, e] {
                       Xorshift32 rng(e.seed);
                       size_t at = 0;
                       return decodeStream([&](FrameVector& v) {
                         if (at == speechFv.size()) return false;
                         v = speechFv[at++];
                         addBitErrors(v, e.rate, rng);
                         return true;
                       });
                     }});
  }
  table.push_back({"full-scale 1 kHz sine, round trip", 0.0, 0,
                   [] { return roundTrip(sine(1000, 32767, kTestSamples)); }});
  table.push_back({"full-scale 200 Hz square, round trip", 0.0, 0,
                   [] { return roundTrip(square(200, 32767, kTestSamples)); }});
  table.push_back({"speech at 0 dBFS peak, round trip", 0.0, 0,
                   [&speech] { return roundTrip(scaledToPeak(speech, 32767)); }});
  return table;
}

}  // namespace saturation
