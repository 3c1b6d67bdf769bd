#pragma once
// The one web profile of every window: web storage, cookies and the cache
// kept in the application's data folder, so the console's session and
// settings survive a restart.
#include "app/generated_context.h"

class QObject;
class QWebEngineProfile;

namespace vp::app {

// Without a data folder (said in a line) the profile keeps nothing.
QWebEngineProfile* make_web_profile(const GeneratedContext& context, QObject* parent);

}  // namespace vp::app
