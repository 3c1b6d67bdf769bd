#pragma once
// Runs the creation of the application context on a thread of its own with a
// large stack, and waits for it.
#include "app/generated_context.h"
#include "common/result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vp::app {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

// Fails when the thread could not be created; no context when the body failed.
Result<std::optional<GeneratedContext>> create_context_on_own_thread(
    std::function<GeneratedContext()> body, std::size_t stack_size = kContextThreadStack);

}  // namespace vp::app
