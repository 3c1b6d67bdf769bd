/*
 * Joins the bridge and the extra scripts into one source text and registers it with a web profile.
 */
#include "app/injected_script.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace vp::app {

std::string assemble_injected_script(const std::string& bridge, std::span<const std::string> extras) {
  std::string script = bridge;
  for (const std::string& extra : extras) {
    // The leading semicolon ends a statement the previous script left open, and the newline before
    // the closing brace keeps a trailing line comment from swallowing it.
    if (!extra.empty()) script += "\n;try {\n" + extra + "\n} catch (e) { console.error(e); }\n";
  }
  return script;
}

void inject_into_every_page(QWebEngineProfile& profile, const std::string& script) {
  QWebEngineScript injected;
  injected.setName("vellicor-bridge");
  injected.setSourceCode(QString::fromStdString(script));
  injected.setInjectionPoint(QWebEngineScript::DocumentCreation);
  injected.setWorldId(QWebEngineScript::MainWorld);
  injected.setRunsOnSubFrames(true);
  profile.scripts()->insert(injected);
}

}  // namespace vp::app
