#pragma once
// Process start-up: builds the application and runs it until it ends.
#include "common/result.h"

#include <string>

namespace vp::app {
class Application;
}

namespace vp {

// Never returns: the application ends the process, and so does every failure before that.
[[noreturn]] void run();

// Called once on the main thread after the configured windows exist.
Result<void> setup_app(app::Application& app);

int host_main();

}  // namespace vp
