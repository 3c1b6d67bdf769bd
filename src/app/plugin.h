#pragma once
// An add-on module of the application: its page commands, its shared state,
// its page script and its work at exit.
#include "app/page_commands/page_call_context.h"

#include <string>

namespace vp::app {

class Application;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Its page commands, added to the one registry when the application is built.
  virtual void add_commands(PageCommandRegistry&) const {}
  // Once, while the application starts: register shared state.
  virtual void attach(Application&) {}
  // Injected into every page after the bridge, in plugin order.
  virtual std::string page_script() const { return {}; }
  // Once, after the event loop has ended.
  virtual void on_exit(Application&) {}
};

}  // namespace vp::app
