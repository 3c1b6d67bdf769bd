/*
 * Loads test vectors from the directory compiled in as VP_IMBE_VECTORS_DIR, assembling binary
 * values low byte first so that the host's byte order does not matter. A file that cannot be
 * opened, or a frame file shorter than its own count demands, throws std::runtime_error.
 */
#include "vector_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vectors {

std::string path(const std::string& name) { return std::string(VP_IMBE_VECTORS_DIR) + "/" + name; }

static std::vector<unsigned char> readBytes(const std::string& name) {
  std::ifstream in(path(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<FrameVector> readFrameVectors(const std::string& name) {
  const auto bytes = readBytes(name);
  if (bytes.size() < 4) throw std::runtime_error(name + ": too short");
  // Bytes 02 01 00 00 give 258. The top byte is widened to unsigned before the shift, which could
  // otherwise reach the sign bit of an int.
  const uint32_t n = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  // 16ull makes the product 64 bits wide, so a huge count cannot wrap round and pass.
  if (bytes.size() < 4 + 16ull * n) throw std::runtime_error(name + ": truncated");
  std::vector<FrameVector> out(n);
  for (uint32_t f = 0; f < n; ++f)
    for (int w = 0; w < 8; ++w) {
      // Frame 1, word 2 starts at 4 + 16 + 4 = 24.
      const size_t at = 4 + 16 * f + 2 * w;
      out[f][w] = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
  return out;
}

std::vector<int16_t> readRaw(const std::string& name) {
  const auto bytes = readBytes(name);
  // The division drops an odd last byte.
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

nlohmann::json readJson(const std::string& name) {
  std::ifstream in(path(name));
  if (!in) throw std::runtime_error("cannot open " + path(name));
  return nlohmann::json::parse(in);
}

const std::vector<std::string>& vectorSets() {
  static const std::vector<std::string> sets = {"zero",           "L9_voiced",    "L9_unvoiced",
                                                "L56_voiced",     "L56_unvoiced", "L56_maxgain_voiced",
                                                "L_sweep_random", "special_b0",   "speech"};
  return sets;
}

}  // namespace vectors
