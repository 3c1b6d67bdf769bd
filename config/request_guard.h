#pragma once
// Which requests the local asset server answers at all: only GET and HEAD, and
// only those addressed to its own host and port, so a page on another name
// that resolves to 127.0.0.1 (DNS rebinding) gets nothing.
#include "asset_resolver.h"

#include <optional>
#include <string_view>

namespace vp::config {

// The refusal to send instead of an asset, or nothing when the request may be
// served. local_authority is "127.0.0.1:PORT"; host_header is the request's Host.
std::optional<AssetResponse> refuse_foreign_request(std::string_view method,
                                                    std::string_view host_header,
                                                    std::string_view local_authority);

struct LocalRequest {
  std::string_view method;       // "GET", "HEAD", ...
  std::string_view host_header;  // the request's Host
  std::string_view url;          // full URL: local origin + request target
};

// The whole answer of the local asset server: the refusal of a foreign
// request, else the resolved asset; a HEAD answer keeps the headers and drops
// the body. local_origin is "http://127.0.0.1:PORT".
AssetResponse answer_local_request(const EmbeddedAssetTable& table, const LocalRequest& request,
                                   std::string_view local_origin, std::string_view policy);

}  // namespace vp::config
