#pragma once
// Reads HTTP/1.x requests off a connection's input with hard limits, so that
// no peer can make the asset server hold more than one bounded request: the
// request line and header fields together, and a body, each have a ceiling.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::web_origin {

struct HttpReadLimits {
  std::size_t max_head_bytes = 16 * 1024;  // request line and header fields
  std::size_t max_body_bytes = 64 * 1024;  // this server has no use for bodies
};

struct HttpRequestHead {
  std::string method;
  std::string target;   // as sent: origin-form "/a?b" or absolute-form "http://h:p/a"
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string host;                                          // the one Host field, empty when there is none
  bool keep_alive = true;                                    // after this answer the connection stays open

  // The first field of this name (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
};

// A request the connection cannot go on from: answered with `status`, then closed.
struct HttpReadError {
  int status = 400;
  std::string text;
};

struct HttpReadOutcome {
  std::optional<HttpRequestHead> request;  // set when a whole request was taken
  std::optional<HttpReadError> error;      // set when the input is refused
  // Neither set: the input holds no whole request yet.
};

// Takes the first whole request (head and body) from the front of `input`,
// removing its bytes; the body is read and dropped. Input that can no longer
// become an acceptable request is refused at once, without waiting for more.
HttpReadOutcome take_request(std::string& input, const HttpReadLimits& limits = {});

// The standard reason phrase of a status this server sends ("" when unknown).
std::string_view reason_phrase(int status);

// The bytes of one answer: status line, the headers, its Content-Length and
// "Connection: close" when the server closes after it, then the body. A HEAD
// answer is the GET answer without its body, so its length is the GET length.
std::string serialize_answer(std::string_view method, int status,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             std::string_view body, bool close_after);

}  // namespace vp::web_origin
