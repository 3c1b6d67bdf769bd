#pragma once
// Host log lines: plain text on standard output, one line each, flushed at
// once so a reader of the pipe sees them in order.
#include <cstdio>
#include <string>
#include <string_view>

namespace vp {

// One write per line: lines from threads running at once never interleave.
inline void log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

inline const char* log_bool(bool value) { return value ? "true" : "false"; }

}  // namespace vp
