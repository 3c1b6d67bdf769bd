/*
 * Runs one complete update check, from fetching the manifest to starting the installer. Control
 * goes straight down check_for_update: the manifest is fetched and compared with the running
 * version, then the package is streamed to disk, closed, verified and installed, and the first
 * failure ends the run. The staged package is owned by a local pointer, so an early return also
 * deletes what was downloaded. The answer is JSON with `updated`, plus the version when an
 * installer was started.
 */
#include "updater/update_check.h"

#include "updater/absolute_url.h"
#include "updater/http_client.h"
#include "updater/manifest_url.h"
#include "updater/minisign_verify.h"
#include "updater/release_manifest.h"
#include "updater/semantic_version.h"
#include "updater/transport_policy.h"

#include <memory>
#include <span>

namespace vp::updater {
namespace {

// The standard phrase, so the text does not depend on what the server wrote.
std::string_view standard_reason(int status) {
  // An unlisted status gives an empty view, which download_failure_text takes as the cue to use
  // the server's own reason.
  switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

// Both the manifest URL and the package URL pass through here, so a manifest fetched over https
// cannot point to a plain http package unless the settings allow it.
Result<AbsoluteUrl> fetchable_url(const std::string& text, bool allow_insecure_http) {
  auto url = parse_absolute_url(text);
  if (!url.ok()) return url;
  if (auto allowed = check_transport(url.value(), allow_insecure_http); !allowed)
    return Failure(allowed.error());
  return url;
}

std::string user_agent(const UpdaterSettings& settings) {
  return std::string(kUpdaterName) + "/" + settings.running_version;
}

}  // namespace

// `chunk` is the size of the latest piece, not a running total; a receiver that wants the total
// has to add the pieces up.
nlohmann::json update_progress_payload(std::uint64_t chunk, std::uint64_t content_length) {
  return nlohmann::json{{"chunk", chunk}, {"content_length", content_length}};
}

// The returned function holds a reference to the sink, which must outlive it. A failed emit is
// ignored, so progress reporting cannot stop a download.
ProgressFn progress_to_pages(EventSink& sink) {
  return [&sink](std::uint64_t chunk, std::uint64_t content_length) {
    (void)sink.emit_to_all(std::string(kProgressEvent), update_progress_payload(chunk, content_length));
  };
}

std::string package_too_large_text(std::uint64_t max_package_bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Only whole multiples are shown in MiB, so the text never rounds the limit: 536870912 becomes
  // "512 MiB", while 1500000 stays "1500000 bytes".
  const std::string size = max_package_bytes % kMiB == 0 ? std::to_string(max_package_bytes / kMiB) + " MiB"
                                                         : std::to_string(max_package_bytes) + " bytes";
  return "the update package is larger than " + size + ", the most this program downloads";
}

// Status 404 ends in "404 Not Found" whatever the server sent. Status 418 is not in the table, so
// the sent reason is used, and with no reason either the text ends at the number.
std::string download_failure_text(int status, std::string_view reason_sent) {
  std::string_view reason = standard_reason(status);
  if (reason.empty()) reason = reason_sent;
  std::string text = std::string(kDownloadFailedPrefix) + std::to_string(status);
  if (!reason.empty()) text += " " + std::string(reason);
  return text;
}

Result<nlohmann::json> check_for_update(const std::string& endpoint, const UpdaterSettings& settings,
                                        const ProgressFn& on_chunk, PackageInstaller& installer) {
  // 1-3: the one manifest URL, checked before any network access.
  const auto manifest_location = fetchable_url(manifest_url(endpoint), settings.allow_insecure_http);
  if (!manifest_location.ok()) return Failure(manifest_location.error());
  // Parsed before the request, so an unusable running version fails without touching the network.
  const auto running = parse_semantic_version(settings.running_version);
  if (!running.ok()) {
    return Failure("the running version \"" + settings.running_version +
                   "\" is not a semantic version: " + running.error());
  }

  // 5: the manifest.
  const auto answer = http_get({manifest_location.value().text,
                                {{"Accept", "application/json"}, {"User-Agent", user_agent(settings)}},
                                kMaxManifestBytes,
                                std::string(kManifestTooLargeError),
                                true,
                                installer.ending()});
  if (!answer.ok()) return Failure(answer.error());
  const int status = answer.value().head.status;
  // 204 has to be handled before the general success range, because it carries no body and would
  // otherwise fail as an invalid manifest.
  if (status == 204) return nlohmann::json{{"updated", false}};
  if (status < 200 || status > 299) return Failure(std::string(kInvalidManifestError));
  const auto manifest = parse_release_manifest(answer.value().body);
  if (!manifest.ok()) return Failure(manifest.error());

  // 6: an identical version is no update, whatever the platforms hold.
  if (!version_differs(running.value(), manifest.value().version)) {
    return nlohmann::json{{"updated", false}};
  }

  // 7: the download, reported chunk by chunk.
  const auto entry = select_platform_entry(manifest.value(), settings.platform_names);
  if (!entry.ok()) return Failure(entry.error());
  const auto package_location = fetchable_url(entry.value().url, settings.allow_insecure_http);
  if (!package_location.ok()) return Failure(package_location.error());

  // Written into the private folder as it arrives; nothing is held whole.
  std::unique_ptr<StagedPackage> staged;
  // Called with each piece of the package answer. It captures `staged` by reference, so the folder
  // made for the first piece serves the later ones and is still there after the download.
  auto take_chunk = [&](const HttpHead& head, std::string_view chunk) -> Result<void> {
    // Returning success here leaves the failure to the status check after the download, which can
    // word it with the status and reason. No progress is reported and no folder is made for such
    // an answer.
    if (head.status < 200 || head.status > 299) return {};  // an error page is no download
    if (on_chunk) on_chunk(chunk.size(), usable_content_length(head.content_length));
    if (!staged) {
      auto created = installer.stage();
      if (!created.ok()) return Failure(created.error());
      staged = std::move(created.value());
    }
    return staged->append({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()});
  };
  const auto download =
      http_get({package_location.value().text,
                {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent(settings)}},
                settings.max_package_bytes,
                package_too_large_text(settings.max_package_bytes),
                false,
                installer.ending()},
               take_chunk);
  // If the transfer broke off midway, leaving here destroys `staged` and with it the partial file.
  if (!download.ok()) return Failure(download.error());
  const HttpHead& head = download.value().head;
  if (head.status < 200 || head.status > 299) {
    return Failure(download_failure_text(head.status, head.reason));
  }

  // 8: only a package that verified is ever started; `staged` takes its folder along otherwise.
  if (!staged) {
    auto created = installer.stage();  // an empty package
    if (!created.ok()) return Failure(created.error());
    staged = std::move(created.value());
  }
  // Closing comes before verification so that a write error reported by close is caught first and
  // the file is complete if its bytes are read back. install calls finish again, which does
  // nothing by then.
  if (auto finished = staged->finish(); !finished) return Failure(finished.error());
  if (auto verified = verify_minisign_file(staged->file(), staged->digest(), settings.pubkey_base64,
                                           entry.value().signature);
      !verified) {
    return Failure(verified.error());
  }
  // With quit_application and a running application object the exit is only queued, so control
  // comes back and the answer below can still be returned. Without one the process ends inside
  // this call.
  if (auto installed = installer.install(*staged); !installed) return Failure(installed.error());

  // 9: the exit function returned.
  return nlohmann::json{{"updated", true}, {"version", manifest.value().version_text}};
}

}  // namespace vp::updater
