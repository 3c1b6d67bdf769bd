#pragma once
// The update manifest the dispatch server publishes:
//   {"version": "5.9.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "url": "...", "signature": "..."}
// or with "url" and "signature" per platform under "platforms".
#include "updater/date_time.h"
#include "common/result.h"
#include "updater/semantic_version.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::updater {

inline constexpr std::string_view kInvalidManifestError =
    "Could not fetch a valid release JSON from the remote";

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

struct ReleaseManifest {
  std::string version_text;
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  nlohmann::json document;  // kept for the platform lookup, done only for an update
};

// Reads the manifest body: version, notes and pub_date are checked here.
Result<ReleaseManifest> parse_release_manifest(std::string_view body);

// The entry for the first of `names` found under "platforms", or the top-level
// entry when the manifest has no "platforms".
Result<PlatformEntry> select_platform_entry(const ReleaseManifest& manifest,
                                            const std::vector<std::string>& names);

}  // namespace vp::updater
