#pragma once
// The host object of one page, reached through the page's web channel. The
// bridge script in the page wraps it as window.__VELLICOR__.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include "app/document_gate.h"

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

  // Reaches the page only while the document that made the call is shown.
  void answer(const std::string& document, int call_id, bool ok, const std::string& json_text);
  void deliver_event(const std::string& event, const std::string& payload_json);

 public slots:
  // `document` is the random name the calling document gave itself.
  void invoke(const QString& document, int call_id, const QString& command, const QString& args_json);
  void documentReady(const QString& document);

 signals:
  void answered(const QString& document, int callId, bool ok, const QString& json);
  void hostEvent(const QString& name, const QString& payloadJson);

 private:
  QPointer<QWebEnginePage> page_;
  QString window_label_;
  Application* app_;
  int next_listener_ = 1;
  std::map<int, std::string> listeners_;
  std::string listened_origin_;
  DocumentGate gate_;
};

}  // namespace vp::app
