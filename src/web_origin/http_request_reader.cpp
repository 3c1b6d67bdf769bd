/*
 * Cuts HTTP/1.x requests out of a connection's input buffer and turns answers into bytes.
 * take_request looks at everything received so far and returns a request, an error, or neither
 * while bytes are still due; the caller then appends more to the same buffer and calls again. No
 * parse state survives between calls, so an incomplete request is parsed again from its start.
 * Only a complete request is removed from the buffer. After an error the caller must discard the
 * input and end the connection, as AssetServer::answer does, because the next request's start is
 * unknown.
 */
#include "web_origin/http_request_reader.h"

#include "web_origin/ascii_case.h"

#include <algorithm>
#include <limits>

namespace vp::web_origin {
namespace {

// The characters of a token (method, header name).
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

HttpReadOutcome refuse(int status, std::string text) {
  HttpReadOutcome outcome;
  outcome.error = HttpReadError{status, std::move(text)};
  return outcome;
}

// Where the empty line that ends the head finishes, or npos while it has not arrived.
std::size_t head_end(std::string_view input) {
  std::size_t line_start = 0;
  for (;;) {
    const std::size_t newline = input.find('\n', line_start);
    if (newline == std::string_view::npos) return std::string_view::npos;
    const std::size_t length = newline - line_start;
    const bool empty = length == 0 || (length == 1 && input[line_start] == '\r');
    // A bare "\n" ends a line as well as "\r\n". For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the empty
    // line starts at 25, its newline is at 26, and the result is 27, the offset where the body
    // begins.
    if (empty && line_start > 0) return newline + 1;
    line_start = newline + 1;
  }
}

// The views point into the caller's buffer, so they are valid only until that buffer changes.
std::vector<std::string_view> head_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    head.remove_prefix(newline + 1);
  }
  return lines;
}

// "HTTP/d.d": a version this server does not speak is told so apart from garbage.
bool looks_like_version(std::string_view text) {
  // "HTTP/2.0" fits and earns a 505; "HTTP/2" is too short and gets a 400.
  return text.size() == 8 && text.starts_with("HTTP/") && text[5] >= '0' && text[5] <= '9' &&
         text[6] == '.' && text[7] >= '0' && text[7] <= '9';
}

// Each comma-separated element of a field value, blanks trimmed.
template <typename Fn>
void for_each_element(std::string_view value, Fn&& fn) {
  // An empty value still yields one empty element, and "5," yields "5" and an empty one, which
  // decimal_length rejects.
  while (true) {
    const std::size_t comma = value.find(',');
    fn(trim_blanks(value.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

constexpr std::size_t kTooLong = std::numeric_limits<std::size_t>::max();

// A decimal length; kTooLong when it does not fit, nothing when it is not a number.
std::optional<std::size_t> decimal_length(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Tests before multiplying, so value * 10 + digit can neither wrap around nor reach kTooLong
    // itself, which stays free as the marker.
    if (value > (kTooLong - 1 - digit) / 10) return kTooLong;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::string_view> HttpRequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

HttpReadOutcome take_request(std::string& input, const HttpReadLimits& limits) {
  // Empty lines before a request are ignored, as clients may send them after a body.
  const std::size_t first = input.find_first_not_of("\r\n");
  // Input made up of line breaks alone is erased entirely. Afterwards the buffer starts with the
  // request line, so head_end cannot meet an empty first line.
  input.erase(0, first == std::string::npos ? input.size() : first);

  const std::size_t end = head_end(input);
  if (end == std::string::npos) {
    // Without this limit a peer that never sends the empty line could make the buffer grow on and
    // on.
    if (input.size() > limits.max_head_bytes) {
      return refuse(431, "request header fields too large");
    }
    return {};
  }
  if (end > limits.max_head_bytes) return refuse(431, "request header fields too large");

  const auto lines = head_lines(std::string_view(input).substr(0, end));
  if (lines.empty()) return refuse(400, "bad request");

  HttpRequestHead head;
  {
    const std::string_view line = lines[0];
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space =
        first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    // Exactly two spaces are allowed, so "GET  / HTTP/1.1" with a doubled space is refused rather
    // than read with an empty target.
    if (second_space == std::string_view::npos ||
        line.find(' ', second_space + 1) != std::string_view::npos) {
      return refuse(400, "bad request line");
    }
    const std::string_view method = line.substr(0, first_space);
    const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
    const std::string_view version = line.substr(second_space + 1);
    if (!is_token(method) || target.empty() ||
        std::any_of(target.begin(), target.end(), [](char c) { return is_control(c); })) {
      return refuse(400, "bad request line");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
      if (looks_like_version(version)) return refuse(505, "HTTP version not supported");
      return refuse(400, "bad request line");
    }
    head.method = std::string(method);
    head.target = std::string(target);
    head.version = std::string(version);
  }

  int hosts = 0;
  std::optional<std::size_t> content_length;
  bool has_transfer_encoding = false;
  bool close_requested = false;
  bool keep_alive_requested = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Folded continuation lines are obsolete and a known smuggling vector.
    if (line.front() == ' ' || line.front() == '\t') return refuse(400, "bad header field");
    const std::size_t colon = line.find(':');
    // The name must be a token right up to the colon, so "Host : a" is refused because of the
    // blank, as is a line that starts with a colon.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
      return refuse(400, "bad header field");
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return c != '\t' && is_control(static_cast<unsigned char>(c)); })) {
      return refuse(400, "bad header field");
    }
    if (equals_ignoring_ascii_case(name, "Host")) {
      // Even a repeated Host with the same value is refused, so that head.host is never a choice
      // between two fields.
      if (++hosts > 1) return refuse(400, "more than one Host field");
      head.host = std::string(value);
    } else if (equals_ignoring_ascii_case(name, "Content-Length")) {
      bool valid = true;
      for_each_element(value, [&](std::string_view element) {
        const auto length = decimal_length(element);
        // content_length outlives the loop, so lengths must agree within one field and across
        // repeated ones: "5, 5" counts as 5, "5, 6" is refused.
        if (!length || (content_length && *content_length != *length)) valid = false;
        if (length) content_length = *length;
      });
      if (!valid) return refuse(400, "bad Content-Length");
    } else if (equals_ignoring_ascii_case(name, "Transfer-Encoding")) {
      has_transfer_encoding = true;
    } else if (equals_ignoring_ascii_case(name, "Connection")) {
      for_each_element(value, [&](std::string_view token) {
        if (equals_ignoring_ascii_case(token, "close")) close_requested = true;
        if (equals_ignoring_ascii_case(token, "keep-alive")) keep_alive_requested = true;
      });
    }
    head.headers.emplace_back(std::string(name), std::string(value));
  }

  // Host is mandatory from HTTP/1.1 on; a 1.0 request may come without it.
  if (head.version == "HTTP/1.1" && hosts == 0) return refuse(400, "no Host field");
  if (has_transfer_encoding) {
    // Both framings at once is how requests are smuggled; a streamed body has no length to check.
    if (content_length) return refuse(400, "both Content-Length and Transfer-Encoding");
    return refuse(411, "a request body needs a Content-Length");
  }
  const std::size_t body = content_length.value_or(0);
  // Checked before waiting for the body, so an oversized one is refused on its announced length
  // instead of being collected first.
  if (body > limits.max_body_bytes) return refuse(413, "content too large");
  // The head stays in the buffer until the whole body is there; end never exceeds input.size(), so
  // the subtraction cannot wrap.
  if (input.size() - end < body) return {};

  // HTTP/1.1 stays open unless told to close, 1.0 closes unless asked to stay; "close" wins when
  // both tokens appear.
  head.keep_alive = head.version == "HTTP/1.1" ? !close_requested : keep_alive_requested && !close_requested;
  // The body is dropped unread, and what remains is the start of the next request. The lines views
  // die here; head holds copies.
  input.erase(0, end + body);
  HttpReadOutcome outcome;
  outcome.request = std::move(head);
  return outcome;
}

// A status not listed gets an empty phrase; serialize_answer still writes the space before it,
// which the status line requires.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return {};
  }
}

std::string serialize_answer(std::string_view method, int status,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             std::string_view body, bool close_after) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  for (const auto& [name, value] : headers) {
    // The framing is this function's alone.
    if (equals_ignoring_ascii_case(name, "Content-Length") ||
        equals_ignoring_ascii_case(name, "Connection") ||
        equals_ignoring_ascii_case(name, "Transfer-Encoding")) {
      continue;
    }
    out += name + ": " + value + "\r\n";
  }
  // Counted from the full body even for HEAD, which thus announces the length a GET would deliver.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close_after) out += "Connection: close\r\n";
  out += "\r\n";
  // The comparison is case-sensitive, as HTTP methods are.
  if (method != "HEAD") out += body;
  return out;
}

}  // namespace vp::web_origin
