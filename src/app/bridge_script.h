#pragma once
// The page-side wrapper that turns the web channel's host object into
// window.__VELLICOR__ ({ core: { invoke }, event: { listen } }).
#include <string>

namespace vp::app {

inline constexpr const char* kBridgeObjectName = "vellicorHost";

// Qt's qwebchannel.js followed by the wrapper.
std::string bridge_page_script();

}  // namespace vp::app
