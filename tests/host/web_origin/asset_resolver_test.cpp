/*
 * Follows an asset request from URL to response, first as a whole and then stage by stage. A URL
 * is reduced to a path and then to a table key, the key is looked up with fallbacks, the stored
 * bytes are decompressed, and the content type decides whether the answer is treated as a page,
 * with UTF-8 repair and a security header. Most resolution tests share one table that is built
 * once; tests that need a special table build their own.
 */
#include "web_origin/asset_lookup.h"
#include "web_origin/asset_resolver.h"
#include "web_origin/content_type.h"
#include "web_origin/request_path.h"
#include "web_origin/security_header.h"

#include "brotli_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace vp::web_origin {
namespace {

using testing::brotli;
using testing::FixtureTable;
using Files = std::map<std::string, std::string>;

constexpr std::string_view kOrigin = "http://127.0.0.1:17345";
constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'";
constexpr std::string_view kAudioHash = "'sha256-AUDIOAUDIOAUDIOAUDIOAUDIOAUDIOAUDIOAUDIOAUD='";
constexpr std::string_view kConsoleHash = "'sha256-CONSOLECONSOLECONSOLECONSOLECONSOLECONSOLEC='";

const std::string kIndex = "<!doctype html><html lang=\"en\"><body><div id=\"root\"></div></body></html>";
const std::string kCss = "body{color:#fff}";
const std::string kConsoleJs = "import('./audio-BBBBBBBB.js');";
const std::string kAudioJs = "export const audio = 1;";
// The explicit length keeps the NUL bytes; without it the string would end before the first one.
const std::string kWasm = std::string("\0asm\x01\0\0\0", 8) + "module-body";
const std::string kAbout = "<p>about</p>";
const std::string kGuide = "<p>guide</p>";

// The fixture cannot be copied, so one static instance is built on first use and handed out by
// reference. It stays alive for the rest of the run, which keeps the table valid for every caller.
const FixtureTable& console_fixture() {
  static const FixtureTable fixture(
      {
          {"/index.html", kIndex},
          {"/assets/index-AAAAAAAA.css", kCss},
          {"/assets/index-AAAAAAAA.js", kConsoleJs},
          {"/assets/audio-BBBBBBBB.js", kAudioJs},
          {"/imbe_vocoder.wasm", kWasm},
          {"/about.html", kAbout},
          {"/guide/index.html", kGuide},
      },
      {{"/broken.js", "this is not a brotli stream"}}, {kAudioHash, kConsoleHash});
  return fixture;
}

// The local origin is passed twice: once as the prefix the URL must match and once as the origin
// of the requesting window. The path is appended as it stands, so an empty one gives a URL with no
// slash at all.
AssetResponse request(std::string_view path_and_query) {
  return resolve_asset_request(console_fixture().table(), std::string(kOrigin) + std::string(path_and_query),
                               kOrigin, kOrigin, kPolicy);
}

struct ResolutionCase {
  std::string_view request;  // appended to the local origin
  // Points at one of the constants above, so that a case and the fixture share the same bytes,
  // including the NULs in kWasm.
  const std::string* body;
  std::string_view content_type;
  bool page;  // carries the security header
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its request
// instead of dumping the bytes of the struct.
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class ResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionTest, ServesTheExpectedAsset) {
  const auto& c = GetParam();
  const auto response = request(c.request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, *c.body);
  EXPECT_EQ(response.content_type, c.content_type);
  EXPECT_EQ(response.header("Content-Type").value_or(""), c.content_type);
  EXPECT_EQ(response.header("Access-Control-Allow-Origin").value_or("<none>"), kOrigin);
  EXPECT_EQ(response.header("Content-Security-Policy").has_value(), c.page);
}

// Every case expects status 200, because an unknown path ends at the entry page. "/guide" shows
// the order: /guide and /guide.html are not stored, so /guide/index.html answers before
// /index.html is considered. "/%ZZ" is no valid escape and matches no asset, so it ends at the
// entry page too.
INSTANTIATE_TEST_SUITE_P(
    RequestPaths, ResolutionTest,
    ::testing::Values(ResolutionCase{"/", &kIndex, "text/html", true},
                      ResolutionCase{"", &kIndex, "text/html", true},
                      ResolutionCase{"/index.html", &kIndex, "text/html", true},
                      ResolutionCase{"/index.html?popout=txlog", &kIndex, "text/html", true},
                      ResolutionCase{"/?popout=txlog", &kIndex, "text/html", true},
                      ResolutionCase{"?popout=txlog", &kIndex, "text/html", true},
                      ResolutionCase{"/index.html#txlog-popout", &kIndex, "text/html", true},
                      ResolutionCase{"/index", &kIndex, "text/html", true},
                      // none of /assets, /assets.html, /assets/index.html exists
                      ResolutionCase{"/assets/", &kIndex, "text/html", true},
                      // an address the console builds without an endpoint: the entry page, not a 404
                      ResolutionCase{"/client/radios/default/tones.json", &kIndex, "text/html", true},
                      // percent-decoding comes before the lookup
                      ResolutionCase{"/%61ssets/index-AAAAAAAA.css", &kCss, "text/css", false},
                      ResolutionCase{"/assets%2Findex-AAAAAAAA.css", &kCss, "text/css", false},
                      ResolutionCase{"/%ZZ", &kIndex, "text/html", true},
                      // separators and segments
                      ResolutionCase{"//assets\\index-AAAAAAAA.css", &kCss, "text/css", false},
                      ResolutionCase{"/./assets/./index-AAAAAAAA.css/", &kCss, "text/css", false},
                      // ".." is a plain segment name: it never climbs out to another asset
                      ResolutionCase{"/assets/../imbe_vocoder.wasm", &kIndex, "text/html", true},
                      ResolutionCase{"/assets/%2E%2E/imbe_vocoder.wasm", &kIndex, "text/html", true},
                      ResolutionCase{"/../../etc/passwd", &kIndex, "text/html", true},
                      // fallbacks: key.html, then key/index.html
                      ResolutionCase{"/about", &kAbout, "text/html", true},
                      ResolutionCase{"/guide", &kGuide, "text/html", true},
                      ResolutionCase{"/guide/", &kGuide, "text/html", true},
                      // assets
                      ResolutionCase{"/imbe_vocoder.wasm", &kWasm, "application/wasm", false},
                      ResolutionCase{"/assets/index-AAAAAAAA.js", &kConsoleJs, "text/javascript", false},
                      ResolutionCase{"/assets/audio-BBBBBBBB.js?v=1", &kAudioJs, "text/javascript", false},
                      // a stored entry that does not decompress counts as absent
                      ResolutionCase{"/broken.js", &kIndex, "text/html", true}));

// The path names a stored asset, but the URL does not belong to the local origin, so its path is
// not used for the lookup.
TEST(Resolution, UrlOfAnotherOriginResolvesToTheEntryPage) {
  const auto response = resolve_asset_request(
      console_fixture().table(), "http://evil.example/imbe_vocoder.wasm", kOrigin, kOrigin, kPolicy);
  EXPECT_EQ(response.body, kIndex);
}

// The third argument decides whether the URL is local and the fourth is echoed in the header.
// Giving them different ports shows that the two are not mixed up.
TEST(Resolution, AllowOriginIsTheRequestingWindowsOrigin) {
  const auto response = resolve_asset_request(console_fixture().table(), std::string(kOrigin) + "/", kOrigin,
                                              "http://127.0.0.1:9999", kPolicy);
  EXPECT_EQ(response.header("Access-Control-Allow-Origin").value_or(""), "http://127.0.0.1:9999");
}

// The hashes are appended, separated by spaces, to the end of the policy, in the order the table
// lists them. They take effect as script sources because script-src is the last directive in
// kPolicy.
TEST(Resolution, PageHeaderAddsBothHashesAudioModuleFirst) {
  const auto csp = std::string(request("/").header("Content-Security-Policy").value_or(""));
  EXPECT_EQ(csp, "default-src 'self'; script-src 'self' " + std::string(kAudioHash) + " " +
                     std::string(kConsoleHash));
  // A SHA-256 digest is 44 characters in base64; with the 8 characters of 'sha256- in front and
  // the closing quote that makes 53.
  EXPECT_EQ(kAudioHash.size(), 53u);
  EXPECT_EQ(kConsoleHash.size(), 53u);
}

// E9 followed by a space is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. E2 82 AC is a
// complete euro sign and stays as it is.
TEST(Resolution, PageBytesAreServedAsValidUtf8) {
  FixtureTable fixture(Files{{"/index.html", "caf\xE9 \xE2\x82\xAC"}});
  const auto response =
      resolve_asset_request(fixture.table(), std::string(kOrigin) + "/", kOrigin, kOrigin, kPolicy);
  EXPECT_EQ(response.body, "caf\xEF\xBF\xBD \xE2\x82\xAC");
}

// FF, FE and E9 would each be replaced if this went through the UTF-8 repair that pages get. The
// explicit length 5 keeps the NUL in the middle.
TEST(Resolution, NonPageBytesAreServedUntouched) {
  const std::string binary("\xFF\xFE\x00\x01\xE9", 5);
  FixtureTable fixture(Files{{"/index.html", kIndex}, {"/blob.bin", binary}});
  const auto response =
      resolve_asset_request(fixture.table(), std::string(kOrigin) + "/blob.bin", kOrigin, kOrigin, kPolicy);
  EXPECT_EQ(response.body, binary);
  EXPECT_EQ(response.content_type, "application/octet-stream");
}

// A request against a table without an entry page, with the plain-text body it must produce.
struct MissingIndexCase {
  std::string_view request;
  std::string_view body;
};

void PrintTo(const MissingIndexCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class MissingIndexTest : public ::testing::TestWithParam<MissingIndexCase> {};

// With no entry page to fall back on, the lookup has nothing left to serve. The answer still
// carries the allowed origin, but no policy, since it is not a page.
TEST_P(MissingIndexTest, AnswersStatus500WithThePath) {
  FixtureTable fixture(Files{{"/assets/app.css", kCss}});
  const auto response = resolve_asset_request(
      fixture.table(), std::string(kOrigin) + std::string(GetParam().request), kOrigin, kOrigin, kPolicy);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(response.body, GetParam().body);
  EXPECT_EQ(response.header("Access-Control-Allow-Origin").value_or(""), kOrigin);
  EXPECT_FALSE(response.header("Content-Security-Policy").has_value());
}

// The message shows the path after decoding and trimming, not the raw request: "/nothing/here/"
// loses its outer slashes, "/%C3%A9" appears as the decoded character, and "/" has already become
// index.html.
INSTANTIATE_TEST_SUITE_P(TableWithoutIndex, MissingIndexTest,
                         ::testing::Values(MissingIndexCase{"/", "asset not found: index.html"},
                                           MissingIndexCase{"/nothing/here/",
                                                            "asset not found: nothing/here"},
                                           MissingIndexCase{"/%C3%A9", "asset not found: \xC3\xA9"}));

// The entry page matters only when the other keys fail, so a direct hit works without it.
TEST(Resolution, TableWithoutIndexStillServesItsAssets) {
  FixtureTable fixture(Files{{"/assets/app.css", kCss}});
  const auto response = resolve_asset_request(fixture.table(), std::string(kOrigin) + "/assets/app.css",
                                              kOrigin, kOrigin, kPolicy);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, kCss);
}

// A URL with its two successive reductions: the decoded path, and the table key made from that
// path.
struct PathCase {
  std::string_view url;
  std::string_view path;
  std::string_view key;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class RequestPathTest : public ::testing::TestWithParam<PathCase> {};

// The steps are checked separately because they clean up different things. request_path drops the
// origin, query, fragment and outer slashes and decodes escapes; asset_key then splits into
// segments, drops the "." ones and puts a slash in front.
TEST_P(RequestPathTest, ReducesTheUrlToPathAndKey) {
  const auto path = request_path(GetParam().url, kOrigin);
  EXPECT_EQ(path, GetParam().path);
  EXPECT_EQ(asset_key(path), GetParam().key);
}

// The query is cut before decoding, so the %3F in "/x%3Fy" stays in the path as a question mark. A
// single slash or nothing after the origin means index.html, while "//" trims to an empty path and
// the key "/". A different scheme or a relative URL does not match the origin and also gives
// index.html. In "a\.\b" the backslashes survive in the path and become separators only in the key
// /a/b.
INSTANTIATE_TEST_SUITE_P(
    Urls, RequestPathTest,
    ::testing::Values(PathCase{"http://127.0.0.1:17345", "index.html", "/index.html"},
                      PathCase{"http://127.0.0.1:17345/", "index.html", "/index.html"},
                      PathCase{"http://127.0.0.1:17345//", "", "/"},
                      PathCase{"http://127.0.0.1:17345/a/b/", "a/b", "/a/b"},
                      PathCase{"http://127.0.0.1:17345/a#b?c", "a", "/a"},
                      PathCase{"http://127.0.0.1:17345/x%3Fy", "x?y", "/x?y"},
                      PathCase{"http://127.0.0.1:17345/%FF", "\xEF\xBF\xBD", "/\xEF\xBF\xBD"},
                      PathCase{"http://127.0.0.1:17345/%2", "%2", "/%2"},
                      PathCase{"http://127.0.0.1:17345/a\\.\\b", "a\\.\\b", "/a/b"},
                      PathCase{"http://127.0.0.1:17345/./..", "./..", "/.."},
                      PathCase{"https://127.0.0.1:17345/app.js", "index.html", "/index.html"},
                      PathCase{"/app.js", "index.html", "/index.html"}));

// Raw input bytes and the text expected after repair.
struct Utf8Case {
  std::string_view bytes;
  std::string_view text;
};

// PrintToString escapes unprintable bytes, so a failing case with broken UTF-8 stays readable.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.bytes)); }

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ReplacesEachInvalidSequence) { EXPECT_EQ(to_valid_utf8(GetParam().bytes), GetParam().text); }

// F4 90 80 80 would encode a value above U+10FFFF. F4 allows no second byte above 8F, so F4 is
// invalid alone, and each following continuation byte is then invalid too: four replacements. E2
// 82, in contrast, is a correct beginning, so its two bytes share one replacement and a following
// "z" is kept.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(Utf8Case{"plain", "plain"},
                      Utf8Case{"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
                      Utf8Case{"a\xE9z", "a\xEF\xBF\xBDz"},
                      // a truncated sequence is one replacement
                      Utf8Case{"\xE2\x82", "\xEF\xBF\xBD"}, Utf8Case{"\xE2\x82z", "\xEF\xBF\xBDz"},
                      // overlong forms and surrogates are invalid byte by byte
                      Utf8Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"\x80", "\xEF\xBF\xBD"}));

// The fixed seed makes the data the same on every run. The random half forces a long compressed
// input, and the run of one letter forces a long output from very little input, so both sides of
// the decoder's loop must continue across steps.
TEST(Brotli, RoundTripsAcrossManyStepsOfInputAndOutput) {
  std::mt19937 random(7);
  std::string plain(50'000, '\0');
  for (auto& c : plain) c = static_cast<char>(random());  // incompressible: input > 4096 too
  plain += std::string(100'000, 'x');                     // compressible: output >> input
  const std::string packed = brotli(plain);
  // Guards the premise of the test: a compressed stream of 12288 bytes or less would not exercise
  // enough input steps.
  ASSERT_GT(packed.size(), 3 * 4096u);
  const auto decoded =
      brotli_decompress({reinterpret_cast<const unsigned char*>(packed.data()), packed.size()});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, plain);
}

// Decoding is strict at both ends: a stream that stops early fails, and so does a complete stream
// with bytes left over. No partial output is returned in either case.
TEST(Brotli, CorruptStreamsDecodeToNothing) {
  const std::string packed = brotli(std::string(20'000, 'a') + "tail");
  // The span only views the string. The temporaries below live until the end of their full
  // expression, so a span made from one must be used within that expression.
  const auto as_span = [](const std::string& s) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_FALSE(brotli_decompress(as_span("")).has_value()) << "empty";
  EXPECT_FALSE(brotli_decompress(as_span(packed.substr(0, packed.size() - 2))).has_value()) << "truncated";
  EXPECT_FALSE(brotli_decompress(as_span(packed + "extra")).has_value()) << "bytes after the end";
  EXPECT_FALSE(brotli_decompress(as_span("\xFF\xFF\xFF\xFF garbage")).has_value()) << "garbage";
}

// Keys are compared byte for byte, so a shorter name, a trailing space, a missing leading slash or
// different case all miss. The fallbacks of the earlier tests therefore belong to the resolver and
// not to lookup_asset.
TEST(Lookup, MatchesTheWholeKeyOnly) {
  const auto& table = console_fixture().table();
  EXPECT_EQ(lookup_asset(table, "/index.html").value_or("<none>"), kIndex);
  EXPECT_FALSE(lookup_asset(table, "/index.htm").has_value());
  EXPECT_FALSE(lookup_asset(table, "/index.html ").has_value());
  EXPECT_FALSE(lookup_asset(table, "index.html").has_value());
  EXPECT_FALSE(lookup_asset(table, "/INDEX.HTML").has_value());
}

// A key and the start of its content, with the type that the two together must give.
struct TypeCase {
  std::string_view key;
  std::string_view bytes;
  std::string_view type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.key << " -> " << c.type; }

class ContentTypeTest : public ::testing::TestWithParam<TypeCase> {};

// Recognised leading bytes decide the type; the extension counts only when they say nothing.
TEST_P(ContentTypeTest, ContentFirstThenExtension) {
  EXPECT_EQ(content_type_for(GetParam().key, GetParam().bytes), GetParam().type);
}

// The PNG bytes under a .svg name give image/png, while an empty .wasm falls back to its
// extension. Extensions match in either case, as app.JS shows, and a dot in a directory name such
// as /v1.2/readme is not one. Entries with NUL bytes give pointer and length so that they are not
// cut short.
INSTANTIATE_TEST_SUITE_P(
    Types, ContentTypeTest,
    ::testing::Values(TypeCase{"/imbe_vocoder.wasm", {"\0asm\1\0\0\0", 8}, "application/wasm"},
                      TypeCase{"/vocoder.bin", {"\0asm\1\0\0\0", 8}, "application/wasm"},
                      TypeCase{"/logo.svg", "\x89PNG\r\n\x1a\n....", "image/png"},
                      TypeCase{"/beep.dat", {"RIFF\x10\0\0\0WAVEfmt ", 16}, "audio/wav"},
                      TypeCase{"/index.html", "<!doctype html>", "text/html"},
                      TypeCase{"/a/app.JS", "export {}", "text/javascript"},
                      TypeCase{"/a/app.mjs", "export {}", "text/javascript"},
                      TypeCase{"/style.css", "body{}", "text/css"},
                      TypeCase{"/tones.json", "{}", "application/json"},
                      TypeCase{"/empty.wasm", "", "application/wasm"},
                      TypeCase{"/v1.2/readme", "text", "application/octet-stream"},
                      TypeCase{"/noext", "text", "application/octet-stream"}));

}  // namespace
}  // namespace vp::web_origin
