#pragma once
// The plain bytes of one embedded asset: the table keeps only the brotli
// stream, so every lookup decompresses it again (nothing is cached).
#include "asset_table.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vp::web_origin {

// The plain bytes of the asset with exactly this key; nothing when the key is
// absent or the stored bytes do not decompress.
std::optional<std::string> lookup_asset(const config::EmbeddedAssetTable& table, std::string_view key);

// Brotli-decodes one stored stream; nothing when it is corrupt or truncated.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace vp::web_origin
