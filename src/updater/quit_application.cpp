#include "updater/package_installer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace vp::updater {

void quit_application() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) std::exit(0);
  // Leaving the event loop lets the application save and close its windows.
  QMetaObject::invokeMethod(
      app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace vp::updater
