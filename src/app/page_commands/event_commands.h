#pragma once
// The event group: a page subscribes to host events, ends a subscription,
// and emits events to every page or to one window's page. All four run on
// the main thread, where the pages' subscriptions live.
#include "app/page_commands/page_call_context.h"

namespace vp::app {

void add_event_commands(PageCommandRegistry& registry);

}  // namespace vp::app
