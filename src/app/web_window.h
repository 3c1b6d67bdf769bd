#pragma once
// A top-level window holding one web view whose page talks to the host
// through its own HostBridge.
#include "commands/app_handle.h"

#include <QColor>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace vp::app {

class Application;
class HostBridge;

class WebWindow : public QWidget {
  Q_OBJECT
 public:
  // An `owner` keeps this window in front of it and takes it along when it goes.
  WebWindow(const WindowSpec& spec, QWebEngineProfile* profile, QColor background, Application* app,
            QWidget* owner);

  const QString& label() const { return label_; }
  HostBridge* bridge() const { return bridge_; }
  QWebEngineView* view() const { return view_; }

 signals:
  // The close has begun: the window goes within the page's grace time and
  // can no longer be shown or focused.
  void closing_started();

 protected:
  void showEvent(QShowEvent* event) override;
  // A close first lets the page run its beforeunload handlers (a popout tells
  // its opener that it goes), then the window closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void close_after_page();

  Application* app_;
  QString label_;
  bool page_closing_ = false;
  bool page_done_ = false;
  QWebEngineView* view_;
  HostBridge* bridge_;
};

}  // namespace vp::app
