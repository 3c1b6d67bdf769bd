#include "app/web_window.h"

#include "app/application.h"
#include "app/bridge_script.h"
#include "app/host_bridge.h"
#include "platform/window_system.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace vp::app {
namespace {

constexpr int kPageCloseGraceMs = 2000;

// The page of every window: a file dropped on the view must not navigate it
// to file: (the host takes no drops), while the page keeps its drag events.
class WindowPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    if (url.isLocalFile() || url.scheme() == QLatin1String("file")) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, main_frame);
  }
};

}  // namespace

WebWindow::WebWindow(const WindowSpec& spec, QWebEngineProfile* profile, QColor background, Application* app,
                     QWidget* owner)
    : QWidget(owner, Qt::Window), app_(app), label_(QString::fromStdString(spec.label)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(spec.title));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);
  setAutoFillBackground(true);

  auto* page = new WindowPage(profile, this);
  page->setBackgroundColor(background);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // Drops stay with the page: an unhandled drop opens nothing.
  page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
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
      move(area.x() + (area.width() - spec.width) / 2, area.y() + (area.height() - spec.height) / 2);
    }
  }
  // Only a close this window asked for: the page's own window.close() closes nothing.
  connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
    if (page_closing_) close_after_page();
  });
  page->load(app->page_url(spec.page));
}

void WebWindow::closeEvent(QCloseEvent* event) {
  if (page_done_) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  if (page_closing_) return;
  page_closing_ = true;
  emit closing_started();
  view_->page()->triggerAction(QWebEnginePage::RequestClose);
  // A page that never answers (hung or crashed) must not keep the window open.
  QTimer::singleShot(kPageCloseGraceMs, this, [this] { close_after_page(); });
}

void WebWindow::close_after_page() {
  if (page_done_) return;
  page_done_ = true;
  close();
}

void WebWindow::showEvent(QShowEvent* event) {
  // After the native window exists for good: the web view may recreate it before the first show.
  app_->window_system().request_dark_frame(winId());
  QWidget::showEvent(event);
}

}  // namespace vp::app
