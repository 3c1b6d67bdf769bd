#pragma once
// The script every page of every window receives before its own scripts:
// the host bridge first, then the add-on modules' page scripts in order.
#include <span>
#include <string>

class QWebEngineProfile;

namespace vp::app {

// One text, so the order holds. Each added script is fenced, so one that
// throws leaves the others running; empty ones are left out.
std::string assemble_injected_script(const std::string& bridge, std::span<const std::string> extras);

// Runs `script` at document creation in the main world of every frame.
void inject_into_every_page(QWebEngineProfile& profile, const std::string& script);

}  // namespace vp::app
