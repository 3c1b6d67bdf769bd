#pragma once
// Which requests the local asset server answers at all: only GET and HEAD, and
// only those addressed to its own host and port, so a page on another name
// that resolves to 127.0.0.1 (DNS rebinding) gets nothing.
#include "web_origin/asset_resolver.h"

#include <optional>
#include <string_view>

namespace vp::web_origin {

// The refusal to send instead of an asset, or nothing when the request may be
// served. local_authority is "127.0.0.1:PORT"; authority is the one the
// request names (its Host, or the authority of an absolute-form target).
std::optional<AssetResponse> refuse_foreign_request(std::string_view method, std::string_view authority,
                                                    std::string_view local_authority);

struct LocalRequest {
  std::string_view method;       // "GET", "HEAD", ...
  std::string_view host_header;  // the request's Host
  // The request target as sent: origin-form ("/index.html?popout=txlog") or
  // absolute-form ("http://127.0.0.1:PORT/index.html"), whose authority then
  // decides instead of the Host.
  std::string_view target;
};

// The whole answer of the local asset server: the refusal of a foreign
// request, else the resolved asset. A HEAD request gets the answer a GET
// would; the server sends its head only. local_origin is "http://127.0.0.1:PORT".
AssetResponse answer_local_request(const config::EmbeddedAssetTable& table, const LocalRequest& request,
                                   std::string_view local_origin, std::string_view policy);

}  // namespace vp::web_origin
