/*
 * Answers a request to the local server. The authority comes from the Host or from an
 * absolute-form target and is checked together with the method; only a request that passes has its
 * path joined to the local origin and handed to the asset resolver. Refusals are plain-text
 * answers that never reach the table.
 */
#include "web_origin/request_guard.h"

#include "web_origin/ascii_case.h"

namespace vp::web_origin {
namespace {

AssetResponse plain_refusal(int status, std::string body) {
  AssetResponse response;
  response.status = status;
  response.content_type = "text/plain";
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", response.content_type);
  return response;
}

}  // namespace

std::optional<AssetResponse> refuse_foreign_request(std::string_view method, std::string_view authority,
                                                    std::string_view local_authority) {
  // The method is judged first, so a POST to a foreign host gets 405, not 403.
  if (method != "GET" && method != "HEAD") {
    auto response = plain_refusal(405, "method not allowed");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  // The whole text is compared, port included, and no name is resolved.
  if (!equals_ignoring_ascii_case(authority, local_authority)) return plain_refusal(403, "unknown host");
  return std::nullopt;
}

AssetResponse answer_local_request(const config::EmbeddedAssetTable& table, const LocalRequest& request,
                                   std::string_view local_origin, std::string_view policy) {
  constexpr std::string_view kScheme = "http://";
  const auto local_authority =
      local_origin.starts_with(kScheme) ? local_origin.substr(kScheme.size()) : local_origin;

  // Origin-form names its authority in the Host; absolute-form in itself.
  std::string_view authority = request.host_header;
  std::string_view path_and_query = request.target;
  // An empty target passes as origin-form, judged by its Host; "*" fits neither form and gets 400.
  if (!request.target.empty() && !request.target.starts_with('/')) {
    if (!starts_with_ignoring_ascii_case(request.target, kScheme)) {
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

}  // namespace vp::web_origin
