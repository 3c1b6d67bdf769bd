#pragma once
// Every command a page can call, in one registry: the host's own seven, the
// window layer's groups, and the add-on modules' commands from the plugins.
// The grant table decides which of the window layer's and modules' keys a
// page may call; a test holds the two against each other.
#include "app/page_commands/page_call_context.h"

#include <memory>
#include <span>

namespace vp::app {

class Plugin;

PageCommandRegistry build_page_commands(std::span<const std::unique_ptr<Plugin>> plugins);

}  // namespace vp::app
