#pragma once
// The application's open windows by label. A window leaves the registry when
// it is destroyed; labels are unique while their window is open. Main thread only.
#include "commands/app_handle.h"
#include "common/result.h"

#include <QColor>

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
  Result<void> create(const WindowSpec& spec, QWebEngineProfile* profile, QColor background);
  WebWindow* find(const std::string& label) const;
  std::vector<WebWindow*> open_windows() const;
  // At exit: every window still open goes (owned ones go with their owner).
  void close_all();

 private:
  Application& app_;
  platform::WindowSystem& window_system_;
  std::map<std::string, WebWindow*> windows_;
};

}  // namespace vp::app
