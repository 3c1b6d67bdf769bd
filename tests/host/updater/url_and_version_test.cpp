/*
 * Table-driven checks of the text handling behind an update check, from building the manifest URL
 * to naming the platform. The parsers return a result object, so each test settles ok() before it
 * reads value() or error(). Later steps take parsed values instead of text: the transport check
 * and the version comparison are fed through the parsers first, and a parser fault shows up there
 * too. No state passes from one test to another.
 */
#include "updater/absolute_url.h"
#include "updater/http_client.h"
#include "updater/manifest_url.h"
#include "updater/platform_names.h"
#include "updater/semantic_version.h"
#include "updater/transport_policy.h"
#include "updater/update_check.h"

#include <gtest/gtest.h>

namespace vp::updater {
namespace {

TEST(ManifestUrl, RemovesEveryTrailingSlashAndKeepsInnerOnes) {
  const struct {
    const char* endpoint;
    const char* url;
  } cases[] = {
      {"http://127.0.0.1:30120", "http://127.0.0.1:30120/radio/dispatch/update.json"},
      {"http://127.0.0.1:30120///", "http://127.0.0.1:30120/radio/dispatch/update.json"},
      {"https://a.example/x//y//", "https://a.example/x//y/radio/dispatch/update.json"},
      {" http://h/ ", " http://h/ /radio/dispatch/update.json"},  // nothing else is trimmed
      {"", "/radio/dispatch/update.json"},
      {"///", "/radio/dispatch/update.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest_url(c.endpoint), c.url) << c.endpoint;
}

TEST(AbsoluteUrl, ReadsSchemeHostPortAndPath) {
  const struct {
    const char* text;
    const char* scheme;
    const char* host;
    int port;  // -1: none
    const char* path;
  } cases[] = {
      {"http://127.0.0.1:30120/radio/dispatch/update.json", "http", "127.0.0.1", 30120,
       "/radio/dispatch/update.json"},
      {"HTTPS://Example.org", "https", "Example.org", -1, ""},
      {"http://user:pw@host:8080/p?q#f", "http", "host", 8080, "/p?q#f"},
      {"http://[::1]:9000/x", "http", "[::1]", 9000, "/x"},
      {"http://host:/x", "http", "host", -1, "/x"},
      {"http://h?x", "http", "h", -1, "?x"},
  };
  for (const auto& c : cases) {
    const auto url = parse_absolute_url(c.text);
    // An assertion that stops the test, because value() below has nothing to give after a failed
    // parse.
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error();
    EXPECT_EQ(url.value().scheme, c.scheme) << c.text;
    EXPECT_EQ(url.value().host, c.host) << c.text;
    EXPECT_EQ(url.value().port ? *url.value().port : -1, c.port) << c.text;
    EXPECT_EQ(url.value().path_and_query, c.path) << c.text;
    EXPECT_EQ(url.value().text, c.text);
  }
}

TEST(AbsoluteUrl, RefusesWhatIsNotAnAbsoluteUrlWithItsText) {
  const struct {
    const char* text;
    // Which error applies depends on what follows the colon. Without a slash, as in "http:h/x" or
    // "localhost:30120/...", the text counts as relative; with one or more slashes it is absolute
    // and the host is judged next, so "http:/h/x" fails for its empty host.
    std::string_view error;
  } cases[] = {
      {"", kRelativeUrlError},
      {"/radio/dispatch/update.json", kRelativeUrlError},
      {"localhost:30120/radio/dispatch/update.json", kRelativeUrlError},
      {"127.0.0.1:30120/radio/dispatch/update.json", kRelativeUrlError},
      {"1http://h/", kRelativeUrlError},
      {"ht tp://h/", kRelativeUrlError},
      {"http:h/x", kRelativeUrlError},
      {"http:/h/x", kEmptyHostError},
      {"http:/radio/dispatch/update.json", kEmptyHostError},  // "http://" after the trimming
      {"http:///radio/dispatch/update.json", kEmptyHostError},
      {"http://", kEmptyHostError},
      {"http://:8080/x", kEmptyHostError},
      {"http://user@/x", kEmptyHostError},
      {"http://h:99999/x", kInvalidPortError},
      {"http://h:80a/x", kInvalidPortError},
      {"http://[::1/x", kInvalidIpv6Error},
      {"http://[zz]/x", kInvalidIpv6Error},
      {"http://[::1]x/", kInvalidIpv6Error},
      {"http://ho st/x", kInvalidDomainError},
      {"http://h<x>/", kInvalidDomainError},
  };
  for (const auto& c : cases) {
    const auto url = parse_absolute_url(c.text);
    ASSERT_FALSE(url.ok()) << c.text;
    EXPECT_EQ(url.error(), c.error) << c.text;
  }
}

TEST(TransportPolicy, HttpsAlwaysHttpOnlyWhenAllowedNothingElse) {
  const struct {
    const char* url;
    bool allow_insecure;
    bool refused;
  } cases[] = {
      {"https://h/x", false, false}, {"https://h/x", true, false}, {"http://h/x", true, false},
      {"http://h/x", false, true},   {"ftp://h/x", true, true},    {"file://h/x", true, true},
  };
  for (const auto& c : cases) {
    const auto url = parse_absolute_url(c.url);
    // The ftp and file URLs must parse, so that their refusal below comes from the transport rule
    // and not from the parser.
    ASSERT_TRUE(url.ok());
    const auto allowed = check_transport(url.value(), c.allow_insecure);
    EXPECT_EQ(!allowed, c.refused) << c.url << " insecure allowed: " << c.allow_insecure;
  }
  // The message quotes the URL in full, and it is compared whole because wording and URL are both
  // part of the result.
  EXPECT_EQ(check_transport(parse_absolute_url("http://h/x").value(), false).error(),
            "The updater URL http://h/x must use a secure protocol like https");
}

TEST(SemanticVersion, ReadsEveryPart) {
  // Only the first hyphen after the patch number opens the pre-release; the one in "x-y" belongs
  // to its identifier. Build identifiers may have leading zeros, as "007" shows, while the
  // pre-release "01" is refused in the next test.
  const auto v = parse_semantic_version("10.20.30-rc.1.x-y+build.007");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v.value().major, 10u);
  EXPECT_EQ(v.value().minor, 20u);
  EXPECT_EQ(v.value().patch, 30u);
  EXPECT_EQ(v.value().pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(v.value().build, (std::vector<std::string>{"build", "007"}));
}

TEST(SemanticVersion, RefusesMalformedVersions) {
  // The last entry has a well-formed shape, but its major number exceeds even 64 bits, so overflow
  // has to be an error and not a wrapped value.
  for (const char* text :
       {"", "5", "5.8", "5.8.0.1", "v5.8.0", "05.8.0", "5.08.0", "5.8.x", "5.8.0-", "5.8.0+", "5.8.0-rc..1",
        "5.8.0-01", "5.8.0-r_c", "5.8.0+b!", " 5.8.0", "5.8.0 ", "99999999999999999999.0.0"}) {
    const auto v = parse_semantic_version(text);
    EXPECT_FALSE(v.ok()) << '"' << text << '"';
    if (!v.ok()) {
      EXPECT_FALSE(v.error().empty());
    }
  }
}

TEST(VersionDiffers, AnyDifferenceIsAnUpdate) {
  const struct {
    const char* published;
    bool update;
  } cases[] = {
      {"5.8.0", false},     {"5.8.1", true},         {"5.9.0", true},
      {"6.0.0", true},      {"5.7.9", true},         {"4.0.0", true},
      {"5.8.0-rc.1", true}, {"5.8.0+build.2", true}, {"5.8.0-rc.1+b", true},
  };
  const auto running = parse_semantic_version("5.8.0").value();
  for (const auto& c : cases) {
    // The comparison is for inequality, not order: with 5.8.0 running, a published 5.7.9 or 4.0.0
    // is an update too, which makes a rollback possible. Build metadata counts as well, although
    // semantic version precedence ignores it.
    EXPECT_EQ(version_differs(running, parse_semantic_version(c.published).value()), c.update) << c.published;
  }
  const auto rc = parse_semantic_version("5.8.0-rc.1+b.2").value();
  EXPECT_FALSE(version_differs(rc, parse_semantic_version("5.8.0-rc.1+b.2").value()));
  EXPECT_TRUE(version_differs(rc, parse_semantic_version("5.8.0-rc.1+b.3").value()));
  EXPECT_TRUE(version_differs(rc, parse_semantic_version("5.8.0-rc.1").value()));
}

TEST(ContentLength, OnlyAPlainDecimalCounts) {
  const struct {
    std::optional<std::string> header;
    // Zero covers a missing header, an unusable one and a true length of 0, so a caller cannot
    // tell them apart. The largest 64-bit value is still read exactly; one more gives 0 instead of
    // wrapping or clamping.
    std::uint64_t length;
  } cases[] = {
      {std::nullopt, 0},
      {"", 0},
      {"1234", 1234},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 0},
      {"12abc", 0},
      {" 12", 0},
      {"-1", 0},
      {"1e3", 0},
      {"12, 12", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(usable_content_length(c.header), c.length) << c.header.value_or("<none>");
}

TEST(DownloadFailureText, StatusCodeAndReasonPhrase) {
  EXPECT_EQ(download_failure_text(404, "Not Found"), "Download request failed with status: 404 Not Found");
  // For a code with a standard phrase, that phrase wins over the one the server sent.
  EXPECT_EQ(download_failure_text(404, "nope"), "Download request failed with status: 404 Not Found");
  EXPECT_EQ(download_failure_text(500, ""), "Download request failed with status: 500 Internal Server Error");
  EXPECT_EQ(download_failure_text(418, "I'm a teapot"),
            "Download request failed with status: 418 I'm a teapot");
  // With no phrase from either source the text ends at the code, without a trailing space.
  EXPECT_EQ(download_failure_text(599, ""), "Download request failed with status: 599");
}

TEST(UpdateProgressPayload, ChunkThenContentLength) {
  // Comparing the dumped string fixes the key order and spelling along with the values.
  EXPECT_EQ(update_progress_payload(512, 0).dump(), R"({"chunk":512,"content_length":0})");
}

TEST(PlatformNames, InstallerTypeFirstThenThePlainPlatform) {
  // The order is part of the contract: the name with the installer type comes before the general
  // one. An empty type adds no entry and no dangling hyphen.
  EXPECT_EQ(platform_names("linux-x86_64", "run"),
            (std::vector<std::string>{"linux-x86_64-run", "linux-x86_64"}));
  EXPECT_EQ(platform_names("linux-x86_64", ""), (std::vector<std::string>{"linux-x86_64"}));
#if defined(__linux__) && defined(__x86_64__)
  // The result depends on the build target, so the expectation holds only under this guard.
  EXPECT_EQ(current_platform_names(), (std::vector<std::string>{"linux-x86_64-run", "linux-x86_64"}));
#endif
}

}  // namespace
}  // namespace vp::updater
