/*
 * Turns a port into the console's origin and picks that port, first from the fixed list, then from
 * whatever the server can get. Port 0 means failure in both attempts, but only the second ends the
 * call with an error.
 */
#include "app/local_origin.h"

#include "common/host_log.h"
#include "web_origin/asset_server.h"

namespace vp::app {

std::string local_origin_of(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

Result<std::uint16_t> listen_for_pages(web_origin::AssetServer& server,
                                       std::span<const std::uint16_t> ports) {
  if (const std::uint16_t port = server.listen_on_first_free(ports); port != 0) {
    if (port == ports.front()) {
      log_line("Serving the console at " + local_origin_of(port));
    } else {
      log_line("Port " + std::to_string(ports.front()) + " is in use; serving the console at " +
               local_origin_of(port));
    }
    return port;
  }
  const std::uint16_t port = server.listen_on_any_port();
  if (port == 0) return Failure("could not start the local asset server on 127.0.0.1");
  // With ports 5000, 5001 and 5002 the text starts "Ports 5000 to 5002". The empty check comes
  // first because front() and back() need an element.
  const std::string range =
      ports.empty() ? std::string("The usual ports")
                    : "Ports " + std::to_string(ports.front()) + " to " + std::to_string(ports.back());
  log_line(range + " are all in use; serving the console at " + local_origin_of(port) +
           " for this run only, where the console's saved settings and session are not found");
  return port;
}

}  // namespace vp::app
