/*
 * Tests the answer to one parsed request: method, target and host go in, and status, headers and
 * body come out. Method and host can refuse a request; otherwise the target is resolved against
 * the asset table, with the entry page as the last resort. The tests build their own table through
 * Fixture, send requests through ask and read headers back by name.
 */
#include "web_origin/asset_responder.h"

#include "brotli_fixture.h"

#include <gtest/gtest.h>

namespace vp::web_origin {
namespace {

using Files = std::map<std::string, std::string>;

// Leaving out the entry page is what makes the 500 answer reachable.
Files console_files(bool with_index) {
  Files files{{"/assets/app.js", "console.log(1)"},
              {"/imbe_vocoder.wasm", std::string("\0asm\x01\0\0\0", 8)}};
  if (with_index) files["/index.html"] = "<!doctype html><div id=root></div>";
  return files;
}

// A small table: an entry page, a script, the vocoder and one corrupt entry.
struct Fixture {
  explicit Fixture(bool with_index = true)
      : stored(console_files(with_index), {{"/broken.css", "\x01\x02\x03"}}) {}  // not a brotli stream
  // Must be declared before table, which is initialised from it.
  testing::FixtureTable stored;
  // A reference into stored, so it is valid only as long as this Fixture lives.
  const config::EmbeddedAssetTable& table = stored.table();
};

const std::string kHost = "127.0.0.1:17345";
// Built from kHost, so the default Host value in ask matches the origin.
const std::string kOrigin = "http://" + kHost;
const std::string kPolicy = "default-src 'self'; script-src 'self'";

// `target` is the request target as the server reads it: path and query.
AssetAnswer ask(const Fixture& f, std::string target, std::string method = "GET", std::string host = kHost) {
  // The origin stays fixed while the host varies, which lets a test send a Host value that does
  // not fit.
  return answer_asset_request(f.table, kOrigin, kPolicy, {method, target, host});
}

// Names are compared exactly and the first match wins. An absent header gives an empty string, so
// a comparison with "" checks that the header is missing or empty.
std::string header(const AssetAnswer& a, const std::string& name) {
  for (const auto& [k, v] : a.headers) {
    if (k == name) return v;
  }
  return "";
}

// The body is a C string and would end at a NUL, so the vocoder module has a test of its own.
struct PathCase {
  const char* path;
  int status;
  const char* body;
  const char* type;
};

const PathCase kPaths[] = {
    {"/", 200, "<!doctype html><div id=root></div>", "text/html"},
    {"", 200, "<!doctype html><div id=root></div>", "text/html"},
    {"/index.html", 200, "<!doctype html><div id=root></div>", "text/html"},
    {"/assets/app.js", 200, "console.log(1)", "text/javascript"},
    {"/client/radios/default/tones.json", 200, "<!doctype html><div id=root></div>", "text/html"},
    {"/broken.css", 200, "<!doctype html><div id=root></div>", "text/html"},  // corrupt counts as absent
    {"/index.html?popout=txlog", 200, "<!doctype html><div id=root></div>", "text/html"},
    {"/%61ssets/app.js", 200, "console.log(1)", "text/javascript"},
    {"/assets/app.js?v=2#top", 200, "console.log(1)", "text/javascript"},
};

class AssetPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(AssetPaths, ExactKeyElseTheEntryPage) {
  const Fixture f;
  const AssetAnswer a = ask(f, GetParam().path);
  EXPECT_EQ(a.status, GetParam().status);
  EXPECT_EQ(a.body, GetParam().body);
  EXPECT_EQ(header(a, "Content-Type"), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetPaths, ::testing::ValuesIn(kPaths));

// The explicit length makes the comparison cover the NUL bytes of the module header.
TEST(AssetAnswers, WasmIsServedByteForByte) {
  const Fixture f;
  const AssetAnswer a = ask(f, "/imbe_vocoder.wasm");
  EXPECT_EQ(a.body, std::string("\0asm\x01\0\0\0", 8));
  EXPECT_EQ(header(a, "Content-Type"), "application/wasm");
  EXPECT_EQ(header(a, "Content-Security-Policy"), "");
}

TEST(AssetAnswers, OnlyPagesCarryThePolicyAndEveryAnswerTheOrigin) {
  const Fixture f;
  const AssetAnswer page = ask(f, "/");
  // Equals kPolicy unchanged because the fixture lists no script hashes to append.
  EXPECT_EQ(header(page, "Content-Security-Policy"), kPolicy);
  EXPECT_EQ(header(page, "Access-Control-Allow-Origin"), kOrigin);
  const AssetAnswer script = ask(f, "/assets/app.js");
  EXPECT_EQ(header(script, "Content-Security-Policy"), "");
  EXPECT_EQ(header(script, "Access-Control-Allow-Origin"), kOrigin);
}

TEST(AssetAnswers, OnlyGetAndHead) {
  const Fixture f;
  // The server sends only the head of this answer, with the GET length.
  const AssetAnswer head = ask(f, "/assets/app.js", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "console.log(1)");
  EXPECT_EQ(ask(f, "/", "POST").status, 405);
  EXPECT_EQ(ask(f, "/", "DELETE").status, 405);
}

// The host must match in full, port included: localhost is refused even with the right port, and
// so is the right address with port 17346. The empty string covers a request that named no host.
TEST(AssetAnswers, OtherHostNamesAreRefused) {
  const Fixture f;
  for (const char* host : {"localhost:17345", "127.0.0.1:17346", "evil.example:17345", ""}) {
    const AssetAnswer a = ask(f, "/", "GET", host);
    EXPECT_EQ(a.status, 403) << host;
    // The refusal must not carry the entry page in its body.
    EXPECT_EQ(a.body.find("<!doctype"), std::string::npos) << host;
  }
}

// The error text names the path without its leading slash.
TEST(AssetAnswers, TableWithoutEntryPage) {
  const Fixture f(false);
  const AssetAnswer a = ask(f, "/missing");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "asset not found: missing");
}

}  // namespace
}  // namespace vp::web_origin
