#include "app/web_window.h"

#include "app/application.h"
#include "app/bridge_script.h"
#include "app/host_bridge.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace vp::app {

WebWindow::WebWindow(const WindowSpec& spec, QWebEngineProfile* profile, QColor background,
                     Application* app, QWidget* owner)
    : QWidget(owner, Qt::Window), label_(QString::fromStdString(spec.label)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(spec.title));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);
  setAutoFillBackground(true);

  auto* page = new QWebEnginePage(profile, this);
  page->setBackgroundColor(background);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  bridge_ = new HostBridge(page, label_, app);
  auto* channel = new QWebChannel(page);
  channel->registerObject(kBridgeObjectName, bridge_);
  page->setWebChannel(channel);

  view_ = new QWebEngineView(this);
  view_->setPage(page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  if (spec.min_width > 0 || spec.min_height > 0) setMinimumSize(spec.min_width, spec.min_height);
  resize(spec.width, spec.height);
  if (spec.center) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(spec.width / 2, spec.height / 2));
    }
  }
  page->load(app->page_url(spec.page));
}

}  // namespace vp::app
