#pragma once
// The application's open windows by label. A window leaves the registry as
// soon as its close begins, so a window of the same label can be opened while
// the old one is still going; labels are unique among open windows. Main thread only.
#include "commands/app_handle.h"
#include "common/result.h"

#include <QColor>
#include <QPointer>

#include <map>
#include <string>
#include <vector>

class QObject;
class QWebEngineProfile;

namespace vp::platform {
class WindowSystem;
}

namespace vp::app {

class Application;
class WebWindow;

class WindowRegistry {
 public:
  WindowRegistry(Application& app, platform::WindowSystem& window_system);

  // Creates and shows the window of `spec`; its owner, if it names one, must be open.
  // A window of that label that is closing does not stand in the way.
  Result<void> create(const WindowSpec& spec, QWebEngineProfile* profile, QColor background);
  WebWindow* find(const std::string& label) const;
  std::vector<WebWindow*> open_windows() const;
  // Whether a window's close has begun and it still exists.
  bool any_closing() const;
  // At exit: every window still open or closing goes (owned ones go with their owner).
  void close_all();

 private:
  Application& app_;
  platform::WindowSystem& window_system_;
  std::map<std::string, WebWindow*> windows_;
  std::vector<QPointer<WebWindow>> closing_;  // gone from windows_, not yet destroyed
};

}  // namespace vp::app
