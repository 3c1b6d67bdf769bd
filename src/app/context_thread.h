#pragma once
// Runs the creation of the application context on a thread of its own with a
// large stack, and waits for it.
#include "app/generated_context.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vp::app {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

struct ContextThreadResult {
  std::optional<GeneratedContext> context;  // none when the body failed
  std::string start_error;                  // set when the thread could not be created
};

ContextThreadResult create_context_on_own_thread(std::function<GeneratedContext()> body,
                                                 std::size_t stack_size = kContextThreadStack);

}  // namespace vp::app
