/*
 * Compares whole words split at whitespace, so --no-sandbox matches but a longer switch such as
 * --no-zygote-sandbox does not.
 */
#include "app/web_engine_sandbox.h"

#include <sstream>

namespace vp::app {

bool web_engine_sandbox_off(bool disable_variable_set, const std::string& chromium_flags) {
  if (disable_variable_set) return true;
  std::istringstream words(chromium_flags);
  std::string word;
  while (words >> word) {
    if (word == "--no-sandbox") return true;
  }
  return false;
}

}  // namespace vp::app
