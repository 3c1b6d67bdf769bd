/*
 * Finds an asset by binary search, then unpacks its stream through a small fixed buffer, so the
 * plain size need not be known beforehand.
 */
#include "web_origin/asset_lookup.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace vp::web_origin {
namespace {

// Input and output are handed to the decoder in steps of this size.
constexpr std::size_t kBrotliStep = 4096;

}  // namespace

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string plain;
  plain.reserve(compressed.size());
  std::array<std::uint8_t, kBrotliStep> chunk;
  std::size_t consumed = 0;
  for (;;) {
    // At most 4096 bytes are offered per round: a stream of 10000 goes in as 4096, 4096 and 1808
    // if the decoder takes each step whole.
    const std::size_t step = std::min(kBrotliStep, compressed.size() - consumed);
    std::size_t available_in = step;
    const std::uint8_t* next_in = compressed.data() + consumed;
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                                      &next_out, nullptr);
    // Bytes the decoder left untouched stay uncounted and are offered again. When it stopped
    // because the chunk was full, the next round hands it an emptied one.
    consumed += step - available_in;
    plain.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Empty input ends here on the first round; without this test the loop would never finish.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && consumed == compressed.size()) {
      return std::nullopt;  // truncated stream
    }
  }
  if (consumed != compressed.size()) return std::nullopt;  // bytes after the stream's end
  return plain;
}

std::optional<std::string> lookup_asset(const config::EmbeddedAssetTable& table, std::string_view key) {
  // The search needs the table sorted by key in ascending byte order; in an unsorted one, present
  // keys could be missed.
  const auto it =
      std::lower_bound(table.assets.begin(), table.assets.end(), key,
                       [](const config::EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (it == table.assets.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->compressed);
}

}  // namespace vp::web_origin
