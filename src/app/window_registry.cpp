/*
 * Keeps a map from label to open window and a second list of windows still being torn down.
 * Creating a window wires two signals that take it out of the map, and the first of them also puts
 * it on the closing list. Lookups read only the map, so a closing window no longer turns up there,
 * while the exit path empties both containers.
 */
#include "app/window_registry.h"

#include "app/application.h"
#include "app/web_window.h"
#include "platform/window_system.h"

#include <QPointer>

#include <algorithm>

namespace vp::app {

WindowRegistry::WindowRegistry(Application& app, platform::WindowSystem& window_system)
    : app_(app), window_system_(window_system) {}

Result<void> WindowRegistry::create(const WindowSpec& spec, QWebEngineProfile* profile, QColor background) {
  if (windows_.count(spec.label)) return Failure("a window with label `" + spec.label + "` already exists");
  QWidget* owner = nullptr;
  if (!spec.owner_label.empty()) {
    owner = find(spec.owner_label);
    if (!owner) return Failure("owner window `" + spec.owner_label + "` not found");
  }
  auto* created = new WebWindow(spec, profile, background, &app_, owner);
  windows_[spec.label] = created;
  // Erases the entry only while it still points at this window. If one window closes and another
  // takes its label, the first one's later destroyed signal must not remove the newcomer.
  const auto forget = [this, label = spec.label, created] {
    const auto found = windows_.find(label);
    if (found != windows_.end() && found->second == created) windows_.erase(found);
  };
  QObject::connect(created, &WebWindow::closing_started, &app_, [this, forget, created] {
    forget();
    // Entries turn null once their window is destroyed; dropping them here keeps the list from
    // growing with every close.
    std::erase_if(closing_, [](const QPointer<WebWindow>& window) { return window.isNull(); });
    closing_.emplace_back(created);
  });
  // Covers a window deleted without a close, such as the one dropped below when setting the owner
  // fails.
  QObject::connect(created, &QObject::destroyed, &app_, forget);
  created->show();
  if (owner) {
    // After show: the toolkit's map of a plain window may clear the hint.
    if (auto owned = window_system_.set_owner(created->winId(), owner->winId()); !owned) {
      delete created;
      return owned;
    }
  }
  return {};
}

WebWindow* WindowRegistry::find(const std::string& label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<WebWindow*> WindowRegistry::open_windows() const {
  std::vector<WebWindow*> open;
  for (const auto& [label, window] : windows_) open.push_back(window);
  return open;
}

bool WindowRegistry::any_closing() const {
  return std::any_of(closing_.begin(), closing_.end(),
                     [](const QPointer<WebWindow>& window) { return !window.isNull(); });
}

void WindowRegistry::close_all() {
  std::vector<QPointer<WebWindow>> open = std::move(closing_);
  closing_.clear();
  for (auto& [label, window] : windows_) open.emplace_back(window);
  for (auto& window : open) {
    // Cuts the handlers connected above before any deletion, so that destroying a window cannot
    // run them and alter the containers during the teardown.
    if (window) window->disconnect(&app_);
  }
  windows_.clear();
  // Owned windows go with their owner, so some of these are gone already.
  for (auto& window : open) delete window.data();
}

}  // namespace vp::app
