#pragma once
// The tray icon: the application image with the product's tooltip and no menu.
#include "app/generated_context.h"

class QObject;
class QSystemTrayIcon;

namespace vp::app {

// Shown until its parent goes; null when the context asks for none or the
// desktop has no tray (said in a line).
QSystemTrayIcon* show_tray_icon(const GeneratedContext& context, QObject* parent);

}  // namespace vp::app
