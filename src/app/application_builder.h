#pragma once
// How the application is put together and run: its plugins, shared state and
// setup step, then one run of the event loop for the life of the process.
#include "app/application.h"
#include "app/plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace vp::app {

class ApplicationBuilder {
 public:
  ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
  template <typename T>
  ApplicationBuilder& manage(std::shared_ptr<T> state) {
    state_[std::type_index(typeid(T))] = std::move(state);
    return *this;
  }
  // Called once on the main thread after the configured windows exist.
  ApplicationBuilder& setup(SetupStep step);

  // Runs the event loop on this thread and ends the process with the exit
  // status when the last window has closed. Returns only with an error found
  // before the event loop starts.
  std::string run(GeneratedContext context);

 private:
  friend class Application;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateMap state_;
  SetupStep setup_;
};

}  // namespace vp::app
