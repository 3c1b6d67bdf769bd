/*
 * Builds the manifest's URL; an endpoint of nothing but slashes leaves just the path.
 */
#include "updater/manifest_url.h"

namespace vp::updater {

std::string manifest_url(std::string_view endpoint) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  std::string url(endpoint);
  url += kManifestPath;
  return url;
}

}  // namespace vp::updater
