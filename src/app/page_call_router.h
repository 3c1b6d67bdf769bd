#pragma once
// Where a page's call enters the host: every call of every page, answered
// exactly once through the document that made it.
#include <string>

namespace vp::app {

class Application;
class HostBridge;

// Main thread: hands the call to the command registry under the one
// permission rule; the answer reaches the page only while `document` is shown.
void route_page_call(Application& app, HostBridge& bridge, const std::string& document, int call_id,
                     const std::string& command, const std::string& args_json);

}  // namespace vp::app
