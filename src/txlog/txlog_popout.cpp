#include "txlog/txlog_popout.h"

namespace vp::txlog {

WindowSpec txlog_window_spec() {
  WindowSpec spec;
  spec.label = std::string(kPopoutLabel);
  // The same local origin as the main page, so the two share the "txlog" channel.
  spec.page = "index.html?popout=txlog";
  spec.title = "TX Log";
  spec.width = 360;
  spec.height = 700;
  spec.center = true;
  // Owned: stays in front of the main window and is destroyed with it.
  spec.owner_label = std::string(kMainLabel);
  return spec;
}

Result<void> show_txlog_popout(AppHandle& app) {
  const std::string popout(kPopoutLabel);
  if (app.window_exists(popout)) return app.focus_window(popout);
  if (!app.window_exists(std::string(kMainLabel))) return Failure(std::string(kMainWindowNotFound));
  // Two calls can both get here; the framework refuses the second label.
  return app.create_window(txlog_window_spec());
}

Result<void> hide_txlog_popout(AppHandle& app) {
  const std::string popout(kPopoutLabel);
  if (!app.window_exists(popout)) return {};
  auto closed = app.request_window_close(popout);
  // Closed by the user in the meantime: what was asked for has happened.
  if (!closed && !app.window_exists(popout)) return {};
  return closed;
}

}  // namespace vp::txlog
