#pragma once
// The granted commands of the window and web-view groups: read-only queries
// answered from the caller's window (or the one the "label" argument names),
// plus the maximise toggle. All on the main thread, where the windows live.
#include "app/page_commands/page_call_context.h"

namespace vp::app {

void add_window_commands(PageCommandRegistry& registry);
void add_webview_commands(PageCommandRegistry& registry);

}  // namespace vp::app
