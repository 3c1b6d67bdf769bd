#pragma once
// Semantic versions (major.minor.patch[-pre-release][+build]) as the update
// manifest publishes them.
#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vp::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;        // build metadata identifiers

  bool operator==(const SemanticVersion&) const = default;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// The update rule: any difference is an update, a lower version and a change
// of build metadata included; only an identical version is none.
bool version_differs(const SemanticVersion& running, const SemanticVersion& published);

}  // namespace vp::updater
