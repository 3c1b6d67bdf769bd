#include "request_guard.h"

#include <algorithm>

namespace vp::config {
namespace {

AssetResponse plain_refusal(int status, std::string body) {
  AssetResponse response;
  response.status = status;
  response.content_type = "text/plain";
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", response.content_type);
  return response;
}

bool same_authority(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

}  // namespace

std::optional<AssetResponse> refuse_foreign_request(std::string_view method,
                                                    std::string_view host_header,
                                                    std::string_view local_authority) {
  if (method != "GET" && method != "HEAD") {
    auto response = plain_refusal(405, "method not allowed");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  if (!same_authority(host_header, local_authority)) return plain_refusal(403, "unknown host");
  return std::nullopt;
}

AssetResponse answer_local_request(const EmbeddedAssetTable& table, const LocalRequest& request,
                                   std::string_view local_origin, std::string_view policy) {
  constexpr std::string_view kScheme = "http://";
  const auto authority = local_origin.starts_with(kScheme) ? local_origin.substr(kScheme.size()) : local_origin;
  if (auto refusal = refuse_foreign_request(request.method, request.host_header, authority)) return *refusal;
  // Both windows load their pages from the local origin, so it is the requester's too.
  auto response = resolve_asset_request(table, request.url, local_origin, local_origin, policy);
  if (request.method == "HEAD") response.body.clear();
  return response;
}

}  // namespace vp::config
