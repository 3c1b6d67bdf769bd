#pragma once
// What a page command receives besides its call, and the registry of every
// page command.
#include "commands/command_call.h"
#include "commands/command_registry.h"

namespace vp::app {

class Application;
class HostBridge;
class WebWindow;

struct PageCallContext {
  Application* app = nullptr;  // outlives every command, the workers' too
  // The calling page's host object: for commands on the main thread only,
  // which run while the page's call is being received.
  HostBridge* bridge = nullptr;
  commands::HostServices services;  // what the host's own commands are given

  // The calling page's window; null when it is gone. Main thread only.
  WebWindow* caller_window() const;
};

using PageCommandRegistry = commands::CommandRegistry<PageCallContext>;

}  // namespace vp::app
