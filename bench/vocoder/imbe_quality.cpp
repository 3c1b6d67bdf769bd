// imbe_quality REFERENCE.raw TEST.raw: prints the objective quality figures of
// TEST (16-bit mono 8 kHz) against REFERENCE. Without arguments it measures
// this codec on the shared test speech, then its full-scale output on random
// vectors, bit errors and loud input.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imbe_stream.h"
#include "quality_measure.h"
#include "saturation_measure.h"

namespace {

bool readRaw(const std::string& path, std::vector<int16_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  out.resize(b.size() / 2);
  // Samples are stored low byte first: 34 12 gives 0x1234, and FF FF gives -1. An odd byte at the
  // end is dropped by the halving above.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return true;
}

// Reads a count of four bytes, then that many frames of eight 16-bit words, all low byte first.
// Returns false when the file is shorter than its count demands; extra bytes are ignored.
bool readFv(const std::string& path, std::vector<std::array<uint16_t, 8>>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.size() < 4) return false;
  // The top byte is widened to unsigned before its shift, so that it cannot run into the sign bit
  // of an int.
  const uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  // A frame takes 16 bytes, so 4 frames need 68. The 64-bit factor keeps a huge count from
  // wrapping round to a small size and passing.
  if (b.size() < 4 + 16ull * n) return false;
  out.resize(n);
  for (uint32_t f = 0; f < n; ++f)
    for (int w = 0; w < 8; ++w)
      out[f][w] = static_cast<uint16_t>(b[4 + 16 * f + 2 * w] | b[5 + 16 * f + 2 * w] << 8);
  return true;
}

void print(const char* label, const QualityFigures& q) {
  std::printf(
      "%-34s delay %4d  corr all/active %.4f / %.4f  level %+6.2f dB  LSD fft %5.2f  mel %5.2f  mel "
      "gain-removed %5.2f dB  (%d frames, %d active)\n",
      label, q.delay, q.corrAll, q.corrActive, q.levelDiffDb, q.lsdFftDb, q.lsdMelDb, q.lsdMelGainRemovedDb,
      q.frames, q.activeFrames);
}

void writeRaw(const std::string& path, const std::vector<int16_t>& s) {
  std::ofstream out(path, std::ios::binary);
  // Low byte first, the order readRaw expects, so a dump can be fed back in as an argument.
  for (int16_t v : s) out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    std::vector<int16_t> ref, test;
    if (!readRaw(argv[1], ref)) return std::fprintf(stderr, "cannot read %s\n", argv[1]), 2;
    if (!readRaw(argv[2], test)) return std::fprintf(stderr, "cannot read %s\n", argv[2]), 2;
    // measureQuality tries delays up to 2000 samples and needs an energy envelope longer than
    // that. 2400 samples give 2400 - 160 + 1 = 2241 values, which leaves 241 to correlate at every
    // delay. The reference needs at least one frame of 160.
    if (test.size() < 2400 || ref.size() < 160)
      return std::fprintf(stderr, "signals too short to compare\n"), 2;
    print(argv[2], measureQuality(ref, test));
    return 0;
  }
  if (argc != 1) return std::fprintf(stderr, "usage: %s [REFERENCE.raw TEST.raw]\n", argv[0]), 2;

  const std::string dir = VP_IMBE_VECTORS_DIR;
  std::vector<int16_t> speech, reference;
  std::vector<std::array<uint16_t, 8>> fv;
  if (!readRaw(dir + "/speech.raw", speech) || !readFv(dir + "/speech.fv", fv) ||
      !readRaw(dir + "/speech.op25dec.raw", reference))
    return std::fprintf(stderr, "cannot read the test speech in %s\n", dir.c_str()), 2;

  // A stored decode of the same speech, measured the same way, gives figures to set the next two
  // lines against.
  print("reference round trip", measureQuality(speech, reference));

  imbe::Decoder decoder;
  std::vector<int16_t> decoded(fv.size() * 160);
  // A frame becomes 160 samples, so frame 3 is written from sample 480.
  for (size_t f = 0; f < fv.size(); ++f) decoder.decode(fv[f].data(), decoded.data() + 160 * f);
  print("this decoder on speech.fv", measureQuality(speech, decoded));

  imbe::ImbeStream stream;
  std::vector<int16_t> roundTrip;
  int16_t pcm[160], out[160];
  uint16_t u[8];
  // 57 entries let the value itself be the index, up to 56.
  int histogram[57] = {};
  for (size_t at = 0; at < speech.size(); at += 160) {
    // The last frame is filled up with silence, so the round trip can be up to 159 samples longer
    // than the speech.
    for (int n = 0; n < 160; ++n) pcm[n] = at + n < speech.size() ? speech[at + n] : 0;
    stream.encode(pcm, u);
    imbe::FrameIndices idx;
    // Only frames that unpack are counted, but each one is decoded.
    if (imbe::unpackFrame(u, idx)) ++histogram[idx.L];
    stream.decode(u, out);
    roundTrip.insert(roundTrip.end(), out, out + 160);
  }
  print("this encoder + this decoder", measureQuality(speech, roundTrip));
  // The variable holds a path prefix, to which the two endings are added.
  if (const char* dump = std::getenv("IMBE_QUALITY_DUMP")) {
    writeRaw(std::string(dump) + ".decoded.raw", decoded);
    writeRaw(std::string(dump) + ".roundtrip.raw", roundTrip);
  }
  std::printf("L histogram of this encoder:");
  for (int L = 9; L <= 56; ++L)
    if (histogram[L]) std::printf(" %d:%d", L, histogram[L]);
  std::printf("\n");

  std::printf("full-scale output (share and count of samples, longest run, peak; bound in brackets):\n");
  for (const auto& c : saturation::cases(speech, fv, 1000000)) {
    const saturation::Figures f = c.run();
    // The figures only stand beside their bounds here; passing one does not change the exit
    // status.
    std::printf("  %-40s %9.5f %% [%.4f] %9lld of %10lld  run %3d [%d]  peak %5d\n", c.name.c_str(),
                100.0 * f.share(), 100.0 * c.maxShare, f.atFullScale, f.samples, f.longestRun, c.maxRun,
                f.peak);
  }
  return 0;
}
