#pragma once
// Answers the web views' requests to the host's local origin from the
// embedded asset table: the request's asset, or the entry page in its place,
// with its content type and, for a page, its security header. Pure: no file
// system, no network.
#include "asset_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::web_origin {

struct AssetResponse {
  int status = 200;
  std::string body;
  std::string content_type;
  // Every header of the answer, Content-Type included, in the order to send them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header with this name (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
};

// The whole answer to one request of a web view. request_url is the full URL
// (e.g. "http://127.0.0.1:1430/index.html?popout=txlog"); local_origin is
// "http://127.0.0.1:1430"; requesting_origin is the calling window's origin.
AssetResponse resolve_asset_request(const config::EmbeddedAssetTable& table, std::string_view request_url,
                                    std::string_view local_origin, std::string_view requesting_origin,
                                    std::string_view policy);

}  // namespace vp::web_origin
