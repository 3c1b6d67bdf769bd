#pragma once
// Answers the web views' requests to the host's local origin from the
// embedded asset table. Kept behind one function type so the full resolver
// can take its place.
#include "asset_table.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::app {

struct AssetRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string url;     // full request URL, percent-encoded
  std::string path;    // its path, percent-encoded, without query or fragment
  std::string host;    // the Host header
};

struct AssetAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using AssetResponder = std::function<AssetAnswer(const AssetRequest&)>;

// The plain bytes of an asset; nothing when absent or undecodable.
std::optional<std::string> decompress_asset(const config::EmbeddedAssetTable& table,
                                            std::string_view key);

std::string content_type_for(std::string_view key);

// Exact key, else "/index.html"; only GET and HEAD; only for Host `expected_host`.
AssetAnswer answer_asset_request(const config::EmbeddedAssetTable& table,
                                 const std::string& expected_host, const AssetRequest& request);

}  // namespace vp::app
