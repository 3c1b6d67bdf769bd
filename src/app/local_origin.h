#pragma once
// The local origin the windows load the console from: the asset server's
// port, chosen from a fixed list so that the console's web storage and
// cookies, which belong to the origin, are found again on every start.
#include "common/result.h"

#include <cstdint>
#include <span>
#include <string>

namespace vp::web_origin {
class AssetServer;
}

namespace vp::app {

// "http://127.0.0.1:PORT"
std::string local_origin_of(std::uint16_t port);

// Listens on the first free port of `ports`, else on any free port for this
// run only, and says which; the port, or why the server could not listen.
Result<std::uint16_t> listen_for_pages(web_origin::AssetServer& server, std::span<const std::uint16_t> ports);

}  // namespace vp::app
