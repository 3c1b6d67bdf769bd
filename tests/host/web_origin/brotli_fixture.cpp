/*
 * Builds an in-memory asset table by compressing plain files and adding raw entries unchanged,
 * which lets tests plant streams that do not decompress.
 */
#include "brotli_fixture.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace vp::web_origin::testing {

std::string brotli(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  // Holds the buffer capacity going in and the compressed length coming out, to which the buffer
  // is then cut.
  size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

FixtureTable::FixtureTable(const std::map<std::string, std::string>& files,
                           const std::map<std::string, std::string>& raw,
                           std::vector<std::string_view> script_hashes)
    : hashes_(std::move(script_hashes)) {
  std::map<std::string, std::string> stored;
  for (const auto& [key, plain] : files) stored[key] = brotli(plain);
  // Runs second, so a raw entry replaces a file with the same key.
  for (const auto& [key, bytes] : raw) stored[key] = bytes;
  keys_.reserve(stored.size());
  stored_.reserve(stored.size());
  for (const auto& [key, bytes] : stored) {
    keys_.push_back(key);
    stored_.emplace_back(bytes.begin(), bytes.end());
  }
  // Starts after both vectors are complete, so no entry is built from an element that a later
  // insertion could move.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    assets_.push_back({keys_[i], stored_[i], 0});
  }
  table_ = {assets_, hashes_, {}};
}

}  // namespace vp::web_origin::testing
