/*
 * Turns the body of an update manifest into checked fields and later picks the download entry from
 * the same JSON. Parsing validates only the version, notes and date; the whole document stays in
 * the result, so a broken or absent platform entry matters only once select_platform_entry is
 * called. Failures come back as Result texts.
 */
#include "updater/release_manifest.h"

namespace vp::updater {
namespace {

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += "\"" + n + "\"";
  }
  return out;
}

// A text field, absent when missing or null.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    return Failure(std::string("the `") + key + "` field of the updater response is not a text");
  return it->get<std::string>();
}

// Missing and null both count as not set, while a wrong type keeps the message from optional_text.
// An empty string counts as set.
Result<std::string> required_text(const nlohmann::json& object, const char* key) {
  auto value = optional_text(object, key);
  if (!value.ok()) return Failure(value.error());
  if (!value.value()) {
    return Failure(std::string("the `") + key + "` field was not set on the updater response");
  }
  return *value.value();
}

Result<PlatformEntry> read_entry(const nlohmann::json& object) {
  if (!object.is_object()) return Failure(std::string(kInvalidManifestError));
  auto url = required_text(object, "url");
  if (!url.ok()) return Failure(url.error());
  auto signature = required_text(object, "signature");
  if (!signature.ok()) return Failure(signature.error());
  return PlatformEntry{std::move(url).value(), std::move(signature).value()};
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(std::string_view body) {
  ReleaseManifest manifest;
  // With exceptions off, malformed text yields a discarded value that the next check turns into a
  // failure; a valid array or bare number is refused there too.
  manifest.document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (manifest.document.is_discarded() || !manifest.document.is_object()) {
    return Failure(std::string(kInvalidManifestError));
  }
  const auto& doc = manifest.document;

  auto version = required_text(doc, "version");
  if (!version.ok()) return Failure(version.error());
  manifest.version_text = version.value();
  auto parsed = parse_semantic_version(manifest.version_text);
  if (!parsed.ok()) {
    return Failure("the `version` field of the updater response is not a semantic version: " +
                   parsed.error());
  }
  manifest.version = std::move(parsed).value();

  auto notes = optional_text(doc, "notes");
  if (!notes.ok()) return Failure(notes.error());
  manifest.notes = notes.value();

  auto pub_date = optional_text(doc, "pub_date");
  if (!pub_date.ok()) return Failure(pub_date.error());
  if (pub_date.value()) {
    auto date = parse_rfc3339(*pub_date.value());
    if (!date.ok())
      return Failure("the `pub_date` field of the updater response is not a valid date-time: " +
                     date.error());
    manifest.pub_date = date.value();
  }
  return manifest;
}

Result<PlatformEntry> select_platform_entry(const ReleaseManifest& manifest,
                                            const std::vector<std::string>& names) {
  const auto& doc = manifest.document;
  const auto platforms = doc.find("platforms");
  // Only a missing or null `platforms` falls back to the top-level url and signature. An empty
  // object does not: it ends in the not-found failure below.
  if (platforms == doc.end() || platforms->is_null()) return read_entry(doc);
  if (!platforms->is_object()) {
    return Failure("the `platforms` field of the updater response is not an object");
  }
  // The first name whose key exists decides, even when its entry is null or incomplete: read_entry
  // then fails and later names are not tried.
  for (const auto& name : names) {
    if (const auto entry = platforms->find(name); entry != platforms->end()) return read_entry(*entry);
  }
  if (names.size() == 1) {
    return Failure("the platform \"" + names.front() +
                   "\" was not found in the response's `platforms` object");
  }
  return Failure("none of the platforms " + quoted_list(names) +
                 " was found in the response's `platforms` object");
}

}  // namespace vp::updater
