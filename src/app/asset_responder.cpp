#include "app/asset_responder.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vp::app {

std::optional<std::string> decompress_asset(const config::EmbeddedAssetTable& table,
                                            std::string_view key) {
  const auto found = std::lower_bound(
      table.assets.begin(), table.assets.end(), key,
      [](const config::EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (found == table.assets.end() || found->key != key) return std::nullopt;
  std::string plain(found->plain_size, '\0');
  size_t plain_size = plain.size();
  const auto result = BrotliDecoderDecompress(found->compressed.size(), found->compressed.data(),
                                              &plain_size,
                                              reinterpret_cast<uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || plain_size != found->plain_size) {
    return std::nullopt;
  }
  return plain;
}

std::string content_type_for(std::string_view key) {
  const auto dot = key.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : key.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "wasm") return "application/wasm";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "wav") return "audio/wav";
  return "application/octet-stream";
}

AssetAnswer answer_asset_request(const config::EmbeddedAssetTable& table,
                                 const std::string& expected_host, const AssetRequest& request) {
  auto text_answer = [](int status, std::string body) {
    return AssetAnswer{status, {{"Content-Type", "text/plain"}}, std::move(body)};
  };
  // Another Host means a page of some other name reached this port (DNS rebinding).
  if (request.host != expected_host) return text_answer(403, "unknown host: " + request.host);
  if (request.method != "GET" && request.method != "HEAD") {
    return text_answer(405, "method not allowed: " + request.method);
  }
  std::string key = request.path.empty() || request.path == "/" ? "/index.html" : request.path;
  auto plain = decompress_asset(table, key);
  if (!plain) {
    key = "/index.html";
    plain = decompress_asset(table, key);
  }
  if (!plain) return text_answer(500, "asset not found: " + request.path);
  AssetAnswer answer{200, {{"Content-Type", content_type_for(key)}}, std::move(*plain)};
  if (request.method == "HEAD") answer.body.clear();
  return answer;
}

}  // namespace vp::app
