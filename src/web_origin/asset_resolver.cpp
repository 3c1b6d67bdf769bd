/*
 * Turns a request URL into a table key and answers with the first of four candidates that yields
 * bytes. Since the entry page comes last, an unknown path still gets status 200 and that page; the
 * 500 answer is left for a table whose entry page cannot be read either.
 */
#include "web_origin/asset_resolver.h"

#include "web_origin/ascii_case.h"
#include "web_origin/asset_lookup.h"
#include "web_origin/content_type.h"
#include "web_origin/request_path.h"
#include "web_origin/security_header.h"

#include <array>

namespace vp::web_origin {
namespace {

bool is_page(std::string_view key) { return key.ends_with(".html"); }

}  // namespace

// The returned view points into headers, so it must not outlive the response or a change to that
// list.
std::optional<std::string_view> AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

AssetResponse resolve_asset_request(const config::EmbeddedAssetTable& table, std::string_view request_url,
                                    std::string_view local_origin, std::string_view requesting_origin,
                                    std::string_view policy) {
  const std::string path = request_path(request_url, local_origin);
  const std::string key = asset_key(path);
  // The order is the precedence: "/log" tries "/log", "/log.html", "/log/index.html", then
  // "/index.html".
  const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};

  AssetResponse response;
  for (const auto& candidate : candidates) {
    auto bytes = lookup_asset(table, candidate);
    // An asset that fails to decompress is passed over just like an absent one.
    if (!bytes) continue;
    response.content_type = content_type_for(candidate, *bytes);
    response.headers.emplace_back("Content-Type", response.content_type);
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(requesting_origin));
    if (is_page(candidate)) {
      response.body = to_valid_utf8(*bytes);
      // The hashes are looked up by the candidate that answered, not the requested key, so a
      // fallback page gets its own scripts' hashes.
      response.headers.emplace_back("Content-Security-Policy",
                                    build_security_header(policy, page_script_hashes(table, candidate)));
    } else {
      response.body = std::move(*bytes);
    }
    return response;
  }
  response.status = 500;
  response.content_type = "text/plain";
  response.body = "asset not found: " + path;
  response.headers.emplace_back("Content-Type", response.content_type);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(requesting_origin));
  return response;
}

}  // namespace vp::web_origin
