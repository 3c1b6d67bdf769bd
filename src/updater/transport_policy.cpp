/*
 * Decides from the scheme alone whether a URL may be fetched; the comparison is exact, so the
 * scheme must arrive in lower case.
 */
#include "updater/transport_policy.h"

namespace vp::updater {

Result<void> check_transport(const AbsoluteUrl& url, bool allow_insecure_http) {
  if (url.scheme == "https") return {};
  if (url.scheme == "http") {
    if (allow_insecure_http) return {};
    return Failure("The updater URL " + url.text + " must use a secure protocol like https");
  }
  return Failure("The updater URL " + url.text + " uses the unsupported scheme \"" + url.scheme + "\"");
}

}  // namespace vp::updater
