/*
 * Links one web page to the application. Calls enter through invoke() and are passed to
 * route_page_call(); their results return through answer(), where the document gate emits, holds
 * or drops them. The page's URL and load signals drive that gate, and documentReady() tells it
 * which document is now speaking. Events take a separate way out: deliver_event() emits at once
 * and consults neither the gate nor the subscriptions.
 */
#include "app/host_bridge.h"

#include "app/page_call_router.h"

#include <QUrl>
#include <QWebEngineLoadingInfo>

namespace vp::app {

HostBridge::HostBridge(QWebEnginePage* page, QString window_label, Application* app)
    : QObject(page), page_(page), window_label_(std::move(window_label)), app_(app) {
  // Subscriptions never outlive the origin that made them; replies never outlive the document.
  connect(page, &QWebEnginePage::urlChanged, this, [this] {
    const std::string origin = page_origin();
    // The stored origin starts empty, which page_origin() does not return, so the first URL change
    // counts as another origin.
    const bool other_origin = origin != listened_origin_;
    if (other_origin) listeners_.clear();
    listened_origin_ = origin;
    gate_.url_changed(other_origin);
  });
  // The main frame's loads decide which document a reply may reach.
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& load) {
    switch (load.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus: return gate_.navigation_started();
      case QWebEngineLoadingInfo::LoadSucceededStatus: return gate_.navigation_finished(true);
      // A failed load replaces the document only if an error page was shown in its place.
      case QWebEngineLoadingInfo::LoadFailedStatus: return gate_.navigation_finished(load.isErrorPage());
      case QWebEngineLoadingInfo::LoadStoppedStatus: return gate_.navigation_finished(false);
    }
  });
}

// Scheme, host and port remain. A page that is gone, or a scheme other than http and https, gives
// "null".
std::string HostBridge::page_origin() const {
  if (!page_) return "null";
  const QUrl url = page_->url();
  if (url.scheme() != "http" && url.scheme() != "https") return "null";
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

int HostBridge::add_listener(const std::string& event) {
  // Numbers are not reused after a removal or a clear, so a late remove_listener() with an old id
  // cannot hit a newer subscription.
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

void HostBridge::answer(const std::string& document, int call_id, bool ok, const std::string& json_text) {
  // Everything is captured by value because the gate may hold this delivery until a navigation
  // settles, long after the caller's arguments are gone.
  gate_.reply(document, [this, document, call_id, ok, json_text] {
    emit answered(QString::fromStdString(document), call_id, ok, QString::fromStdString(json_text));
  });
}

void HostBridge::deliver_event(const std::string& event, const std::string& payload_json) {
  emit hostEvent(QString::fromStdString(event), QString::fromStdString(payload_json));
}

void HostBridge::invoke(const QString& document, int call_id, const QString& command,
                        const QString& args_json) {
  route_page_call(*app_, *this, document.toStdString(), call_id, command.toStdString(),
                  args_json.toStdString());
}

void HostBridge::documentReady(const QString& document) { gate_.document_ready(document.toStdString()); }

}  // namespace vp::app
