#pragma once
// The console's files as compiled into the program: brotli-compressed bytes
// keyed by their path in the console build, plus the script hashes that the
// page's security policy admits. Generated at build time from the console build.
#include <cstddef>
#include <span>
#include <string_view>

namespace vp::config {

struct EmbeddedAsset {
  std::string_view key;                       // "/index.html", "/assets/index-XXXX.js", ...
  std::span<const unsigned char> compressed;  // brotli stream of the plain file
  std::size_t plain_size;
};

// Hashes of the inline scripts of one page, for its security policy.
struct PageInlineHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> assets;                 // sorted by key
  std::span<const std::string_view> script_hashes;       // "'sha256-...'" per .js asset, by key
  std::span<const PageInlineHashes> page_inline_hashes;  // one entry per .html asset
};

// The table generated from the console build of this program.
const EmbeddedAssetTable& embedded_asset_table();

}  // namespace vp::config
