#pragma once
// Which schemes the updater may fetch manifests and packages over.
#include "updater/absolute_url.h"

#include <optional>
#include <string>

namespace vp::updater {

// Success when the URL may be fetched: https always, http only when plain
// http is allowed, nothing else; otherwise the refusal text.
Result<void> check_transport(const AbsoluteUrl& url, bool allow_insecure_http);

}  // namespace vp::updater
