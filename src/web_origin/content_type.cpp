/*
 * Picks a MIME type in two steps: the leading bytes are compared with known signatures, and only
 * when none fits does the key's extension decide. Text formats such as HTML, CSS and SVG have no
 * signature here, so they depend on their extension. What neither table knows becomes
 * application/octet-stream.
 */
#include "web_origin/content_type.h"

#include "web_origin/ascii_case.h"

#include <array>
#include <optional>

namespace vp::web_origin {
namespace {

// Only the part after the last slash counts, so "/v1.2/readme" has no extension, while
// "/app.min.js" gives "js".
std::string_view extension_of(std::string_view key) {
  const auto slash = key.find_last_of('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

struct Magic {
  // A prefix that contains a zero byte needs its length spelled out: built from the bare literal,
  // the view for "\0asm" would end at once, and an empty prefix matches every asset.
  std::string_view prefix;
  std::string_view type;
};

// File formats recognised by their first bytes.
constexpr std::array kMagics{
    Magic{{"\0asm", 4}, "application/wasm"},
    Magic{"\x89PNG\r\n\x1a\n", "image/png"},
    Magic{"\xFF\xD8\xFF", "image/jpeg"},
    Magic{"GIF87a", "image/gif"},
    Magic{"GIF89a", "image/gif"},
    Magic{{"\0\0\1\0", 4}, "image/vnd.microsoft.icon"},
    Magic{"OggS", "audio/ogg"},
    Magic{"fLaC", "audio/flac"},
    Magic{"ID3", "audio/mpeg"},
    Magic{"wOFF", "font/woff"},
    Magic{"wOF2", "font/woff2"},
    Magic{"%PDF-", "application/pdf"},
    Magic{"\x1A\x45\xDF\xA3", "video/webm"},
    Magic{"\x1F\x8B", "application/gzip"},
    Magic{"PK\x03\x04", "application/zip"},
};

std::optional<std::string_view> type_from_content(std::string_view bytes) {
  // The form name sits in bytes 8 to 11, after "RIFF" and a four-byte size, so 12 bytes must be
  // present. Other RIFF forms match no signature below and fall to the extension.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF")) {
    const auto form = bytes.substr(8, 4);
    if (form == "WAVE") return "audio/wav";
    if (form == "WEBP") return "image/webp";
  }
  for (const auto& magic : kMagics) {
    if (bytes.starts_with(magic.prefix)) return magic.type;
  }
  return std::nullopt;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Extensions are stored without the dot, as extension_of returns them.
constexpr std::array kExtensionTypes{
    ExtensionType{"html", "text/html"},
    ExtensionType{"htm", "text/html"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"map", "application/json"},
    ExtensionType{"wasm", "application/wasm"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"png", "image/png"},
    ExtensionType{"jpg", "image/jpeg"},
    ExtensionType{"jpeg", "image/jpeg"},
    ExtensionType{"gif", "image/gif"},
    ExtensionType{"webp", "image/webp"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"txt", "text/plain"},
    ExtensionType{"xml", "application/xml"},
    ExtensionType{"woff", "font/woff"},
    ExtensionType{"woff2", "font/woff2"},
    ExtensionType{"ttf", "font/ttf"},
    ExtensionType{"otf", "font/otf"},
    ExtensionType{"wav", "audio/wav"},
    ExtensionType{"mp3", "audio/mpeg"},
    ExtensionType{"ogg", "audio/ogg"},
    ExtensionType{"webm", "video/webm"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"pdf", "application/pdf"},
};

}  // namespace

std::string content_type_for(std::string_view key, std::string_view bytes) {
  // Content wins over the name: PNG bytes under "/logo.txt" are image/png.
  if (const auto sniffed = type_from_content(bytes)) return std::string(*sniffed);
  const auto extension = extension_of(key);
  for (const auto& entry : kExtensionTypes) {
    if (equals_ignoring_ascii_case(entry.extension, extension)) return std::string(entry.type);
  }
  return "application/octet-stream";
}

}  // namespace vp::web_origin
