/*
 * Makes a profile that stores to disk in two sibling folders, or one that lives in memory when
 * there is no data folder.
 */
#include "app/web_profile.h"

#include "app/data_folder.h"
#include "common/host_log.h"

#include <QWebEngineProfile>

namespace vp::app {

QWebEngineProfile* make_web_profile(const GeneratedContext& context, QObject* parent) {
  const auto folder = app_data_folder(context.app_identifier);
  if (!folder) {
    log_line("No application data folder (set HOME or XDG_DATA_HOME); web storage is not kept");
    // A profile built without a storage name is off the record.
    return new QWebEngineProfile(parent);
  }
  auto* profile = new QWebEngineProfile(QString::fromStdString(context.window_class), parent);
  profile->setPersistentStoragePath(QString::fromStdString((*folder / "webview").string()));
  profile->setCachePath(QString::fromStdString((*folder / "webview-cache").string()));
  // Session cookies are written to disk too.
  profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  return profile;
}

}  // namespace vp::app
