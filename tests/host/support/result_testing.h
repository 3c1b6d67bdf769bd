#pragma once
// What a test compares of a result: the failure's text, or nothing when it
// succeeded, so an expectation prints the text that came instead.
#include "common/result.h"

#include <optional>
#include <string>

namespace vp::testing {

template <typename T>
std::optional<std::string> failure_text(const Result<T>& result) {
  if (result.ok()) return std::nullopt;
  return result.error();
}

}  // namespace vp::testing
