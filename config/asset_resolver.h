#pragma once
// Answers the web views' requests to the host's local origin from the
// embedded asset table: URL to key, per-request decompression, content type,
// and the security header of pages. Pure: no file system, no network.
#include "asset_table.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::config {

struct AssetResponse {
  int status = 200;
  std::string body;
  std::string content_type;
  // Every header of the answer, Content-Type included, in the order to send them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header with this name (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
};

// The plain bytes of the asset with exactly this key; nothing when the key is
// absent or the stored bytes do not decompress. Decompresses on every call.
std::optional<std::string> lookup_asset(const EmbeddedAssetTable& table, std::string_view key);

// Brotli-decodes one stored stream; nothing when it is corrupt or truncated.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

// The request URL reduced to the path that names an asset: query and fragment
// cut, local origin removed, one trailing "/" dropped, percent-decoded,
// "index.html" for an empty path, one leading "/" removed.
std::string request_path(std::string_view request_url, std::string_view local_origin);

// The path as a table key: segments split at "/" and "\", empty and "."
// segments dropped, joined behind a leading "/".
std::string asset_key(std::string_view path);

// Percent-decodes text; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The MIME type from the content where it is a known file format, otherwise
// from the key's extension.
std::string content_type_for(std::string_view key, std::string_view bytes);

// The policy with the hashes added to script-src (after 'self' when missing).
std::string build_security_header(std::string_view policy,
                                  std::span<const std::string_view> script_hashes);

// Script hashes admitted on a page: the table's module hashes, then the page's
// inline-script hashes (none for this build's pages).
std::vector<std::string_view> page_script_hashes(const EmbeddedAssetTable& table,
                                                 std::string_view page_key);

// The whole answer to one request of a web view. request_url is the full URL
// (e.g. "http://127.0.0.1:1430/index.html?popout=txlog"); local_origin is
// "http://127.0.0.1:1430"; requesting_origin is the calling window's origin.
AssetResponse resolve_asset_request(const EmbeddedAssetTable& table, std::string_view request_url,
                                    std::string_view local_origin,
                                    std::string_view requesting_origin, std::string_view policy);

}  // namespace vp::config
