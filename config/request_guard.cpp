/*
 * Turns one request to the local asset server into its answer. It works out which authority the
 * request addresses, refuses with a plain-text response when the method or authority does not fit,
 * and otherwise passes a URL rebuilt on the local origin to resolve_asset_request. The refusal
 * comes before the lookup, so a foreign request never reaches the asset table.
 */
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

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test must come first, because std::equal reads as many characters of b as a has.
bool same_authority(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_authority(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<AssetResponse> refuse_foreign_request(std::string_view method,
                                                    std::string_view authority,
                                                    std::string_view local_authority) {
  // The method is tested before the authority, so a POST to a foreign host gets 405, not 403.
  if (method != "GET" && method != "HEAD") {
    auto response = plain_refusal(405, "method not allowed");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  if (!same_authority(authority, local_authority)) return plain_refusal(403, "unknown host");
  return std::nullopt;
}

AssetResponse answer_local_request(const EmbeddedAssetTable& table, const LocalRequest& request,
                                   std::string_view local_origin, std::string_view policy) {
  constexpr std::string_view kScheme = "http://";
  const auto local_authority =
      local_origin.starts_with(kScheme) ? local_origin.substr(kScheme.size()) : local_origin;

  // Origin-form names its authority in the Host; absolute-form in itself.
  std::string_view authority = request.host_header;
  std::string_view path_and_query = request.target;
  // An empty target skips this branch and keeps the Host as its authority.
  if (!request.target.empty() && !request.target.starts_with('/')) {
    if (!starts_with_ignoring_case(request.target, kScheme)) {
      return plain_refusal(400, "bad request target");
    }
    const std::string_view rest = request.target.substr(kScheme.size());
    const std::size_t path_start = rest.find_first_of("/?#");
    authority = rest.substr(0, path_start);
    path_and_query = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  if (auto refusal = refuse_foreign_request(request.method, authority, local_authority)) return *refusal;
  // Both windows load their pages from the local origin, so it is the requester's too.
  const std::string url = std::string(local_origin) + std::string(path_and_query);
  return resolve_asset_request(table, url, local_origin, local_origin, policy);
}

}  // namespace vp::config
