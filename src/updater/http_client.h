#pragma once
// The host's HTTP client. A call runs on the calling thread with its own
// network manager and event loop, so it must be a worker thread, never the
// main thread; calls on different threads run independently.
#include "updater/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::updater {

struct HttpHead {
  int status = 0;
  std::string reason;                         // as the server sent it
  std::optional<std::string> content_length;  // the raw header value
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Called once per received piece of the body, never with an empty one.
using BodyChunkFn = std::function<void(const HttpHead& head, std::string_view chunk)>;

// Any answer with a status is a response, whatever the status; only a
// failure to get one (refused connection, broken transfer) is an error, with
// the network layer's text.
Result<HttpResponse> http_get(const HttpRequest& request, const BodyChunkFn& on_chunk = {});

// The Content-Length value as a number when it is a plain decimal, else 0.
std::uint64_t usable_content_length(const std::optional<std::string>& header);

}  // namespace vp::updater
