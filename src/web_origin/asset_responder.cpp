/*
 * Passes method, host and target on to answer_local_request and moves its headers and body into
 * the answer; content_type is dropped because the headers already carry it.
 */
#include "web_origin/asset_responder.h"

#include "web_origin/request_guard.h"

namespace vp::web_origin {

AssetAnswer answer_asset_request(const config::EmbeddedAssetTable& table, const std::string& local_origin,
                                 const std::string& policy, const AssetRequest& request) {
  AssetResponse response =
      answer_local_request(table, {request.method, request.host, request.target}, local_origin, policy);
  return AssetAnswer{response.status, std::move(response.headers), std::move(response.body)};
}

}  // namespace vp::web_origin
