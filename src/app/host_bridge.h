#pragma once
// The host object of one page, reached through the page's web channel. The
// bridge script in the page wraps it as window.__VELLICOR__.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <map>
#include <string>

namespace vp::app {

class Application;

class HostBridge : public QObject {
  Q_OBJECT
 public:
  HostBridge(QWebEnginePage* page, QString window_label, Application* app);

  const QString& window_label() const { return window_label_; }
  // The page's current origin, serialised as the web does ("null" when opaque).
  std::string page_origin() const;

  // Event subscriptions of the current document; cleared when it navigates.
  int add_listener(const std::string& event);
  void remove_listener(int id);
  bool listens_to(const std::string& event) const;

  void answer(int call_id, bool ok, const std::string& json_text);
  void deliver_event(const std::string& event, const std::string& payload_json);

 public slots:
  void invoke(int call_id, const QString& command, const QString& args_json);

 signals:
  void answered(int callId, bool ok, const QString& json);
  void hostEvent(const QString& name, const QString& payloadJson);

 private:
  QPointer<QWebEnginePage> page_;
  QString window_label_;
  Application* app_;
  int next_listener_ = 1;
  std::map<int, std::string> listeners_;
  std::string listened_origin_;
};

}  // namespace vp::app
