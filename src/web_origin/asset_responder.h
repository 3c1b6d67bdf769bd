#pragma once
// Answers the web views' requests to the host's local origin from the
// embedded asset table, through the configuration's request resolver.
#include "asset_table.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vp::web_origin {

struct AssetRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string target;  // as sent: "/index.html?popout=txlog", or absolute-form "http://host:port/..."
  std::string host;    // the Host header
};

struct AssetAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using AssetResponder = std::function<AssetAnswer(const AssetRequest&)>;

// Only GET and HEAD (HEAD gets the GET answer; the server sends its head
// only), only for the authority of `local_origin` ("http://127.0.0.1:PORT");
// pages carry `policy` with the table's script hashes added.
AssetAnswer answer_asset_request(const config::EmbeddedAssetTable& table, const std::string& local_origin,
                                 const std::string& policy, const AssetRequest& request);

}  // namespace vp::web_origin
