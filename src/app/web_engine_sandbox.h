#pragma once
// Whether the web engine runs its pages without its sandbox: it does when
// QTWEBENGINE_DISABLE_SANDBOX is set at all (how a program run as root gets
// it to start) or when its switches hold --no-sandbox.
#include <string>
#include <string_view>

namespace vp::app {

inline constexpr std::string_view kSandboxOffLine =
    "The web engine's sandbox is off (QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox, as running as root "
    "needs): its pages, the dispatch server's sign-in pages among them, run without that protection; "
    "run Vellicor Panel as the desktop user instead";

bool web_engine_sandbox_off(bool disable_variable_set, const std::string& chromium_flags);

}  // namespace vp::app
