#pragma once
// The transmission-log window: a second copy of the console page in its
// popout mode, owned by the main window.
#include "commands/app_handle.h"

#include <string>
#include <string_view>

namespace vp::txlog {

inline constexpr std::string_view kPopoutLabel = "txlog-popout";
inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kMainWindowNotFound = "main window not found";

// Label, page, title, 360 x 700 centred, owned by "main".
WindowSpec txlog_window_spec();

// Focuses the window when it is open, otherwise creates it. Fails with
// "main window not found" or the window framework's text.
Result<void> show_txlog_popout(AppHandle& app);

// Sends the open window a close request without waiting for it to go.
// Succeeds also when no window is open; fails with the framework's text.
Result<void> hide_txlog_popout(AppHandle& app);

}  // namespace vp::txlog
