#pragma once
// What the application framework hands to commands besides their page
// arguments: events to every page and window work done on the main thread.
// Everything here may be called from any thread.
#include "common/event_sink.h"
#include "common/result.h"

#include <memory>
#include <string>

namespace vp {

struct WindowSpec {
  std::string label;
  std::string page;  // application page, e.g. "index.html?popout=txlog"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  std::string owner_label;  // empty: no owner
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual std::shared_ptr<EventSink> event_sink() = 0;
  virtual bool window_exists(const std::string& label) = 0;
  // Each fails with the framework's error text.
  virtual Result<void> create_window(const WindowSpec& spec) = 0;
  virtual Result<void> focus_window(const std::string& label) = 0;
  virtual Result<void> request_window_close(const std::string& label) = 0;
};

}  // namespace vp
