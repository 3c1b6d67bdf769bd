// Encode and decode speed of the codec on the test speech: a fresh stream per
// pass, the whole file, thread CPU time, best of 10 passes.
#include <time.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imbe_stream.h"

namespace {

// Time in which the thread is not running does not count, so other load on the machine disturbs
// the figures less.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void report(const char* what, size_t frames, double seconds) {
  const double fps = frames / seconds;
  // A frame is 160 samples at 8 kHz, or 0.02 s, so 50 frames/s is real time. 10,000 frames/s print
  // as 100 us per frame and x200.
  std::printf("native %-7s %8.0f frames/s  %7.1f us/frame  x%.0f real time\n", what, fps, 1e6 / fps,
              fps * 0.02);
}

}  // namespace

int main() {
  const std::string dir = VP_IMBE_VECTORS_DIR;
  std::ifstream in(dir + "/speech.raw", std::ios::binary);
  if (!in) return std::fprintf(stderr, "cannot read %s/speech.raw\n", dir.c_str()), 2;
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // 160 samples of two bytes make 320; an incomplete last frame is left out.
  const size_t frames = bytes.size() / 320;
  std::vector<std::array<int16_t, 160>> pcm(frames);
  // Converted before the passes, so the timed loops hold only codec calls.
  for (size_t f = 0; f < frames; ++f)
    for (int n = 0; n < 160; ++n)
      pcm[f][n] = static_cast<int16_t>(bytes[320 * f + 2 * n] | bytes[320 * f + 2 * n + 1] << 8);
  std::vector<std::array<uint16_t, 8>> fv(frames);
  int16_t out[160];

  double bestEncode = 1e9, bestDecode = 1e9;
  for (int pass = 0; pass < 10; ++pass) {
    auto encoder = std::make_unique<imbe::ImbeStream>();
    double t0 = threadSeconds();
    // Encoding must come first in each pass: it fills the frames that the decoder reads below.
    for (size_t f = 0; f < frames; ++f) encoder->encode(pcm[f].data(), fv[f].data());
    // The fastest pass is the one least disturbed by caches and interrupts.
    bestEncode = std::min(bestEncode, threadSeconds() - t0);

    auto decoder = std::make_unique<imbe::ImbeStream>();
    t0 = threadSeconds();
    for (size_t f = 0; f < frames; ++f) decoder->decode(fv[f].data(), out);
    bestDecode = std::min(bestDecode, threadSeconds() - t0);
  }
  std::printf("%zu frames of speech.raw, best of 10\n", frames);
  report("encode", frames, bestEncode);
  report("decode", frames, bestDecode);
  return 0;
}
