#pragma once
// check_for_update: asks the dispatch server's manifest for a different
// version and, when there is one, downloads, verifies and starts it.
// Runs on the calling worker thread; nothing is kept between calls.
#include "common/event_sink.h"
#include "updater/package_installer.h"
#include "updater/platform_names.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vp::updater {

inline constexpr std::string_view kUpdaterName = "vellicor-panel-updater";
inline constexpr std::string_view kProgressEvent = "update-progress";
inline constexpr std::string_view kDownloadFailedPrefix = "Download request failed with status: ";
// A manifest is a few hundred bytes; anything near this is no manifest.
inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::string_view kManifestTooLargeError = "the update manifest is larger than 1 MiB";

struct UpdaterSettings {
  std::string pubkey_base64;  // base64 of the minisign public-key file
  bool allow_insecure_http = false;
  std::string running_version;  // a semantic version, e.g. "5.8.0"
  // Larger packages are refused; the host passes the configured limit.
  std::uint64_t max_package_bytes = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::string> platform_names = current_platform_names();
};

// (bytes in this chunk, total from Content-Length or 0)
using ProgressFn = std::function<void(std::uint64_t chunk, std::uint64_t content_length)>;

// {"updated": false}, or {"updated": true, "version": ...} when the installer
// started and the exit function returned; otherwise the failure text. The
// package streams into a private folder while it is hashed, is verified
// there, and is removed on any failure.
Result<nlohmann::json> check_for_update(const std::string& endpoint, const UpdaterSettings& settings,
                                        const ProgressFn& on_chunk, PackageInstaller& installer);

// The "update-progress" payload: {"chunk": ..., "content_length": ...}.
nlohmann::json update_progress_payload(std::uint64_t chunk, std::uint64_t content_length);

// Emits each chunk as "update-progress" to every page; a failed emit is ignored.
ProgressFn progress_to_pages(EventSink& sink);

// "Download request failed with status: 404 Not Found"
std::string download_failure_text(int status, std::string_view reason_sent);

// "the update package is larger than 512 MiB, the most this program downloads"
std::string package_too_large_text(std::uint64_t max_package_bytes);

}  // namespace vp::updater
