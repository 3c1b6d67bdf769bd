#include "app/host_bridge.h"

#include "app/application.h"

#include <QUrl>

namespace vp::app {

HostBridge::HostBridge(QWebEnginePage* page, QString window_label, Application* app)
    : QObject(page), page_(page), window_label_(std::move(window_label)), app_(app) {
  // Subscriptions never outlive the origin that made them.
  connect(page, &QWebEnginePage::urlChanged, this, [this] {
    const std::string origin = page_origin();
    if (origin != listened_origin_) listeners_.clear();
    listened_origin_ = origin;
  });
}

std::string HostBridge::page_origin() const {
  if (!page_) return "null";
  const QUrl url = page_->url();
  if (url.scheme() != "http" && url.scheme() != "https") return "null";
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                      QUrl::RemoveFragment)
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

int HostBridge::add_listener(const std::string& event) {
  const int id = next_listener_++;
  listeners_[id] = event;
  return id;
}

void HostBridge::remove_listener(int id) { listeners_.erase(id); }

bool HostBridge::listens_to(const std::string& event) const {
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

void HostBridge::answer(int call_id, bool ok, const std::string& json_text) {
  emit answered(call_id, ok, QString::fromStdString(json_text));
}

void HostBridge::deliver_event(const std::string& event, const std::string& payload_json) {
  emit hostEvent(QString::fromStdString(event), QString::fromStdString(payload_json));
}

void HostBridge::invoke(int call_id, const QString& command, const QString& args_json) {
  app_->handle_page_call(*this, call_id, command.toStdString(), args_json.toStdString());
}

}  // namespace vp::app
