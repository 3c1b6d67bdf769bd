#include "app/asset_responder.h"

#include "request_guard.h"

namespace vp::app {

AssetAnswer answer_asset_request(const config::EmbeddedAssetTable& table,
                                 const std::string& local_origin, const std::string& policy,
                                 const AssetRequest& request) {
  // The Host header is checked apart from the target, so the URL is built on
  // the local origin: a foreign Host is refused before the URL matters.
  const std::string url = local_origin + request.target;
  config::AssetResponse response = config::answer_local_request(
      table, {request.method, request.host, url}, local_origin, policy);
  return AssetAnswer{response.status, std::move(response.headers), std::move(response.body)};
}

}  // namespace vp::app
