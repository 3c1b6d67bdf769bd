#include "updater/transport_policy.h"

namespace vp::updater {

std::optional<std::string> refuse_transport(const AbsoluteUrl& url, bool allow_insecure_http) {
  if (url.scheme == "https") return std::nullopt;
  if (url.scheme == "http") {
    if (allow_insecure_http) return std::nullopt;
    return "The updater URL " + url.text + " must use a secure protocol like https";
  }
  return "The updater URL " + url.text + " uses the unsupported scheme \"" + url.scheme + "\"";
}

}  // namespace vp::updater
