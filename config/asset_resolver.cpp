/*
 * Answers a request URL with a file from a compressed in-memory table. The URL becomes a decoded
 * path, the path a normalised key, and the key a short list of candidates tried in order; the
 * first one that is found and decompresses supplies the body, type and headers. Pages also get a
 * policy header made from the base policy and the script hashes that apply to them. Nothing is
 * kept between requests, so each one decompresses its file anew. The table must be sorted by key,
 * since the lookup is a binary search.
 */
#include "asset_resolver.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vp::config {
namespace {

// Size of both the input step and the output buffer of one decoder call.
constexpr std::size_t kBrotliStep = 4096;
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// Changes ASCII letters only, so the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of a UTF-8 sequence led by this byte and the allowed range of its
// second byte; 0 when the byte cannot start a sequence.
struct Utf8Lead {
  int length;
  unsigned char second_min;
  unsigned char second_max;
};

// The special cases E0 and ED must come before the general E1 to EF range, or ED would accept
// surrogates. C0, C1 and the narrowed second bytes after E0 and F0 rule out overlong forms: E0 80
// 80 is refused because 80 is below A0.
Utf8Lead utf8_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no UTF-16 surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

// Looks for the dot in the last path segment only: "/v1.2/readme" has no extension, and
// "/a/app.min.js" gives "js".
std::string_view extension_of(std::string_view key) {
  const auto slash = key.find_last_of('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// A prefix that contains a NUL byte needs its length spelled out, as in {"\0asm", 4}; built from
// the bare literal, the view would end at the first NUL.
struct Magic {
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
  // RIFF is a container, so bytes 8 to 11 decide the type. Other RIFF forms fall through to the
  // table, match nothing there and leave the choice to the extension.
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

constexpr std::array kExtensionTypes{
    ExtensionType{"html", "text/html"},         ExtensionType{"htm", "text/html"},
    ExtensionType{"js", "text/javascript"},     ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},           ExtensionType{"json", "application/json"},
    ExtensionType{"map", "application/json"},   ExtensionType{"wasm", "application/wasm"},
    ExtensionType{"svg", "image/svg+xml"},      ExtensionType{"png", "image/png"},
    ExtensionType{"jpg", "image/jpeg"},         ExtensionType{"jpeg", "image/jpeg"},
    ExtensionType{"gif", "image/gif"},          ExtensionType{"webp", "image/webp"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"txt", "text/plain"},         ExtensionType{"xml", "application/xml"},
    ExtensionType{"woff", "font/woff"},         ExtensionType{"woff2", "font/woff2"},
    ExtensionType{"ttf", "font/ttf"},           ExtensionType{"otf", "font/otf"},
    ExtensionType{"wav", "audio/wav"},          ExtensionType{"mp3", "audio/mpeg"},
    ExtensionType{"ogg", "audio/ogg"},          ExtensionType{"webm", "video/webm"},
    ExtensionType{"mp4", "video/mp4"},          ExtensionType{"pdf", "application/pdf"},
};

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits at ";" and then at blanks; the first token of a part is the directive's name, the rest
// are its sources. Empty parts are dropped, so a trailing ";" or an empty policy adds no
// directive. Order and repeated names are kept.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  constexpr std::string_view kBlanks = " \t\n\r\f";
  std::size_t start = 0;
  while (start <= policy.size()) {
    // find returns npos for the last part; min turns that into the end of the text, and start =
    // end + 1 then ends the loop.
    const auto end = std::min(policy.find(';', start), policy.size());
    const auto text = policy.substr(start, end - start);
    Directive directive;
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(kBlanks, pos)) != std::string_view::npos) {
      const auto stop = std::min(text.find_first_of(kBlanks, pos), text.size());
      auto token = std::string(text.substr(pos, stop - pos));
      if (directive.name.empty()) {
        directive.name = std::move(token);
      } else {
        directive.sources.push_back(std::move(token));
      }
      pos = stop;
    }
    if (!directive.name.empty()) directives.push_back(std::move(directive));
    start = end + 1;
  }
  return directives;
}

// Decides which answers get UTF-8 repair and a policy header. The comparison is case-sensitive and
// looks at the key, not at the detected type.
bool is_page(std::string_view key) { return key.ends_with(".html"); }

}  // namespace

// Returns the first match, as a view into this response that must not outlive it.
std::optional<std::string_view> AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Gives a result only when the input is exactly one complete Brotli stream; damaged, truncated or
// empty input returns nullopt, as do extra bytes at the end.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string plain;
  plain.reserve(compressed.size());
  std::array<std::uint8_t, kBrotliStep> chunk;
  std::size_t consumed = 0;
  for (;;) {
    // Becomes 0 once all input is consumed. The loop may still go on, because the decoder can hold
    // output that did not fit in the last chunk.
    const std::size_t step = std::min(kBrotliStep, compressed.size() - consumed);
    std::size_t available_in = step;
    const std::uint8_t* next_in = compressed.data() + consumed;
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // available_in now holds what the decoder left unread; those bytes are offered again in the
    // next round.
    consumed += step - available_in;
    // Must come before the result checks, since the call that reports success can also deliver the
    // last bytes.
    plain.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && consumed == compressed.size()) {
      return std::nullopt;  // truncated stream
    }
  }
  if (consumed != compressed.size()) return std::nullopt;  // bytes after the stream's end
  return plain;
}

std::optional<std::string> lookup_asset(const EmbeddedAssetTable& table, std::string_view key) {
  // lower_bound gives the first key not less than the wanted one, so equality still has to be
  // checked. A missing key and a damaged asset both return nullopt, and the caller cannot tell
  // them apart.
  const auto it = std::lower_bound(table.assets.begin(), table.assets.end(), key,
                                   [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (it == table.assets.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->compressed);
}

// Copies valid sequences and replaces broken ones. E2 82 41 gives one replacement for the cut-off
// E2 82, then "A". ED A0 80 gives three, because A0 is not allowed after ED and neither A0 nor 80
// can start a sequence.
std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const Utf8Lead info = utf8_lead(lead);
    std::size_t valid = info.length == 0 ? 0 : 1;  // bytes of the longest valid prefix
    if (info.length > 0) {
      for (int k = 1; k < info.length && i + k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        // Only the second byte has a range that depends on the lead byte; later ones accept 80 to
        // BF.
        const bool ok = k == 1 ? (b >= info.second_min && b <= info.second_max) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
        ++valid;
      }
    }
    if (info.length > 0 && valid == static_cast<std::size_t>(info.length)) {
      out.append(bytes.substr(i, valid));
      i += valid;
    } else {
      out += kReplacementChar;  // one replacement per maximal invalid subpart
      // Moves on by at least one byte, or a stray continuation byte would loop forever.
      i += std::max<std::size_t>(valid, 1);
    }
  }
  return out;
}

// Decodes once, so "%2541" becomes "%41" and not "A". An incomplete or non-hex escape such as "%4"
// or "%zz" stays as written, and "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // The UTF-8 check waits until all bytes are collected, because one character can span several
  // escapes: %C3%A9 is a single letter.
  return to_valid_utf8(bytes);
}

std::string request_path(std::string_view request_url, std::string_view local_origin) {
  // Cut before decoding, so an escaped %3F or %23 stays part of the path.
  auto url = request_url.substr(0, std::min(request_url.find_first_of("?#"), request_url.size()));
  std::string_view path;
  if (url.starts_with(local_origin)) path = url.substr(local_origin.size());
  // Removes one trailing slash: "/docs/" and "/docs" both end up as "docs", and "/" becomes empty
  // and so "index.html". A URL that does not start with the local origin also leaves the path
  // empty and gets the index page.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Joins the segments with a leading "/", as the table's keys are written, and treats a backslash
// as a separator too: "a//b/.\c" becomes "/a/b/c".
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find_first_of("/\\", start), path.size());
    const auto segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;  // ".." stays a plain name: the table has no parent folders
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// Content wins over the name: PNG bytes under "logo.jpg" are sent as image/png. Text formats such
// as HTML and JavaScript have no entry in kMagics and depend on the extension.
std::string content_type_for(std::string_view key, std::string_view bytes) {
  if (const auto sniffed = type_from_content(bytes)) return std::string(*sniffed);
  const auto extension = extension_of(key);
  for (const auto& entry : kExtensionTypes) {
    if (iequals(entry.extension, extension)) return std::string(entry.type);
  }
  return "application/octet-stream";
}

// Writes the policy back with single blanks and appends the hashes to script-src exactly as given,
// so they must already carry their quotes. Without hashes no directive gains a source.
std::string build_security_header(std::string_view policy,
                                  std::span<const std::string_view> script_hashes) {
  auto directives = parse_policy(policy);
  if (!script_hashes.empty()) {
    auto script_src = std::find_if(directives.begin(), directives.end(),
                                   [](const Directive& d) { return iequals(d.name, "script-src"); });
    if (script_src == directives.end()) {
      // A new script-src takes the place of default-src for scripts, so 'self' is added below to
      // keep the application's own files loadable.
      directives.push_back({"script-src", {}});
      // push_back may move the elements, so the old iterator cannot be used any more.
      script_src = std::prev(directives.end());
    }
    auto& sources = script_src->sources;
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.push_back("'self'");
    for (std::string_view hash : script_hashes) sources.emplace_back(hash);
  }
  std::string header;
  for (const auto& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

// Table-wide hashes come first, then those of this page. The views point into the table, which
// must outlive them. page_key needs the same form as the table's keys, with the leading slash.
std::vector<std::string_view> page_script_hashes(const EmbeddedAssetTable& table,
                                                 std::string_view page_key) {
  std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
  for (const auto& page : table.page_inline_hashes) {
    if (page.key == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

AssetResponse resolve_asset_request(const EmbeddedAssetTable& table, std::string_view request_url,
                                    std::string_view local_origin,
                                    std::string_view requesting_origin, std::string_view policy) {
  const std::string path = request_path(request_url, local_origin);
  const std::string key = asset_key(path);
  // For "/docs" this tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html". The
  // last entry makes an unknown path, even a missing script, answer with the index page.
  const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};

  AssetResponse response;
  for (const auto& candidate : candidates) {
    auto bytes = lookup_asset(table, candidate);
    if (!bytes) continue;
    // The type has to be worked out before the bytes are moved into the body below.
    response.content_type = content_type_for(candidate, *bytes);
    response.headers.emplace_back("Content-Type", response.content_type);
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(requesting_origin));
    if (is_page(candidate)) {
      response.body = to_valid_utf8(*bytes);
      response.headers.emplace_back("Content-Security-Policy",
                                    build_security_header(policy, page_script_hashes(table, candidate)));
    } else {
      response.body = std::move(*bytes);
    }
    return response;
  }
  // Reached only when the index page cannot be served either. The body names the decoded path, not
  // the last candidate.
  response.status = 500;
  response.content_type = "text/plain";
  response.body = "asset not found: " + path;
  response.headers.emplace_back("Content-Type", response.content_type);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(requesting_origin));
  return response;
}

}  // namespace vp::config
