/*
 * Decodes the PNG bytes held in the context into an icon owned by the given parent, so callers
 * must not delete it themselves.
 */
#include "app/tray_icon.h"

#include "common/host_log.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vp::app {

QSystemTrayIcon* show_tray_icon(const GeneratedContext& context, QObject* parent) {
  // An empty tooltip means that no icon is wanted, so nothing is logged.
  if (context.tray_tooltip.empty()) return nullptr;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    log_line("No system tray on this desktop; running without the tray icon");
    return nullptr;
  }
  QPixmap image;
  image.loadFromData(context.tray_icon.data(), static_cast<uint>(context.tray_icon.size()), "PNG");
  auto* tray = new QSystemTrayIcon(QIcon(image), parent);
  tray->setToolTip(QString::fromStdString(context.tray_tooltip));
  tray->show();
  return tray;
}

}  // namespace vp::app
