#pragma once
// The host's HTTP client. A call runs on the calling thread with its own
// network manager and event loop, so it must be a worker thread, never the
// main thread; calls on different threads run independently.
#include "common/result.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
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
  std::vector<std::pair<std::string, std::string>> headers{};
  // The most body bytes taken. A success answer whose Content-Length or body
  // goes past it ends the transfer with `too_large_error`, before a byte of
  // it is handed on when the length says so; another answer is cut there.
  std::uint64_t max_body_bytes = std::numeric_limits<std::uint64_t>::max();
  std::string too_large_error{};
  // false: the body is handed only to the chunk function, never held whole.
  bool keep_body = true;
  // A stop request ends the transfer at once; the call then fails with kTransferStoppedText.
  std::stop_token stop{};
};

inline constexpr const char* kTransferStoppedText = "the transfer was stopped because the program is ending";

// Called once per received piece of the body, never with an empty one. A
// failure ends the transfer, and the call fails with its text.
using BodyChunkFn = std::function<Result<void>(const HttpHead& head, std::string_view chunk)>;

// Any answer with a status is a response, whatever the status; only a
// failure to get one (refused connection, broken transfer), a body over the
// limit or a refusal of the chunk function is an error, with its text.
Result<HttpResponse> http_get(const HttpRequest& request, const BodyChunkFn& on_chunk = {});

// The Content-Length value as a number when it is a plain decimal, else 0.
std::uint64_t usable_content_length(const std::optional<std::string>& header);

}  // namespace vp::updater
