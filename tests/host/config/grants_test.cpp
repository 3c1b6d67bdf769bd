/*
 * Checks which plugin commands a page may call and which URLs it may open. The checking functions
 * return an empty optional for an allowed request and the refusal text otherwise, so the tests
 * compare both the verdict and the wording. Calls are judged by window label, page origin and
 * command key together, URLs by patterns with a star. The last test joins the two sides: it
 * collects the keys written in the injected page scripts and runs them through the same check as
 * the calls.
 */
#include "grants.h"
#include "page_scripts.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

namespace vp::config {
namespace {

constexpr std::string_view kLocal = "http://127.0.0.1:17345";

// Counting per group makes an added or removed grant show up under its group's name. The expected
// counts add up to the 96 distinct keys checked at the end.
TEST(GrantTable, HoldsTheDefaultSetsOfTwelveGroups) {
  std::map<std::string, int> per_group;
  std::set<std::string_view> keys;
  for (const auto& entry : grant_table()) {
    ASSERT_TRUE(entry.command_key.starts_with("plugin:")) << entry.command_key;
    const auto bar = entry.command_key.find('|');
    ASSERT_NE(bar, std::string_view::npos) << entry.command_key;
    // The prefix "plugin:" is 7 characters long. In "plugin:window|title" the bar is at 13, so
    // substr(7, 6) gives "window".
    ++per_group[std::string(entry.command_key.substr(7, bar - 7))];
    EXPECT_TRUE(keys.insert(entry.command_key).second) << "duplicate " << entry.command_key;
  }
  const std::map<std::string, int> expected{{"app", 7},     {"event", 4},     {"image", 5},   {"menu", 22},
                                            {"path", 8},    {"resources", 1}, {"tray", 11},   {"webview", 4},
                                            {"window", 26}, {"opener", 2},    {"process", 2}, {"updater", 4}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(keys.size(), 96u);
}

struct CallCase {
  std::string_view window;
  std::string_view origin;
  std::string_view key;
  bool allowed;
};

// GoogleTest finds this function through the type's namespace and uses it to name a case in its
// output; otherwise it would print the raw bytes of the struct.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.window << " " << c.origin << " " << c.key; }

class PageCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(PageCallTest, ChecksKeyWindowAndOrigin) {
  const auto& c = GetParam();
  // The second argument is the origin of the calling page, the third the origin it has to equal.
  const auto refusal = (check_page_call(c.window, c.origin, kLocal, c.key));
  if (c.allowed) {
    EXPECT_FALSE(refusal.has_value()) << c.window << " " << c.origin << " " << c.key;
  } else {
    // A call that was let through by mistake yields "<allowed>", which differs from the expected
    // text and makes the failure readable.
    EXPECT_EQ(refusal.value_or("<allowed>"), "Command " + std::string(c.key) + " not allowed by ACL")
        << c.window << " " << c.origin;
  }
}

// The cases from "settings" on each change one part of a call that is allowed above: the window
// label, its letter case, the host, the port, or localhost in place of 127.0.0.1. They hold the
// check to exact comparison of both window and origin.
INSTANTIATE_TEST_SUITE_P(
    Calls, PageCallTest,
    ::testing::Values(CallCase{"main", kLocal, "plugin:event|listen", true},
                      CallCase{"txlog-popout", kLocal, "plugin:event|listen", true},
                      CallCase{"main", kLocal, "plugin:opener|open_url", true},
                      CallCase{"txlog-popout", kLocal, "plugin:window|title", true},
                      CallCase{"main", kLocal, "plugin:updater|download_and_install", true},
                      // the key-value store's page API exists, but no call of it is granted
                      CallCase{"main", kLocal, "plugin:store|get", false},
                      CallCase{"txlog-popout", kLocal, "plugin:store|load", false},
                      // changing windows, opening paths, hiding the app, unknown groups
                      CallCase{"main", kLocal, "plugin:window|set_title", false},
                      CallCase{"main", kLocal, "plugin:window|close", false},
                      CallCase{"main", kLocal, "plugin:opener|open_path", false},
                      CallCase{"main", kLocal, "plugin:app|app_hide", false},
                      CallCase{"main", kLocal, "plugin:fs|read_file", false},
                      CallCase{"main", kLocal, "plugin:event", false}, CallCase{"main", kLocal, "", false},
                      // other windows and other pages
                      CallCase{"settings", kLocal, "plugin:event|listen", false},
                      CallCase{"Main", kLocal, "plugin:event|listen", false},
                      CallCase{"", kLocal, "plugin:event|listen", false},
                      CallCase{"main", "https://auth.example.com", "plugin:event|listen", false},
                      CallCase{"main", "http://127.0.0.1:17346", "plugin:event|listen", false},
                      CallCase{"main", "http://localhost:17345", "plugin:event|listen", false},
                      CallCase{"main", "null", "plugin:event|listen", false},
                      CallCase{"main", "", "plugin:event|listen", false}));

TEST(PageCall, EveryStoreCommandIsRefusedInBothWindows) {
  for (std::string_view command : {"load", "get_store", "set", "get", "has", "delete", "clear", "reset",
                                   "keys", "values", "entries", "length", "reload", "save"}) {
    // Building the key with command_key gives the same spelling a granted key would have, so the
    // refusal comes from the missing grant and not from a malformed key.
    const auto key = command_key("store", command);
    for (std::string_view window : {kMainWindowLabel, kTxlogWindowLabel}) {
      EXPECT_EQ((check_page_call(window, kLocal, kLocal, key)).value_or("<allowed>"),
                "Command " + key + " not allowed by ACL");
    }
  }
}

// Two empty origins are equal as strings, yet the call must be refused. Otherwise a page without
// an origin would pass whenever the local origin is not set.
TEST(PageCall, EmptyLocalOriginMatchesNoPage) {
  EXPECT_TRUE(check_page_call("main", "", "", "plugin:event|listen").has_value());
}

TEST(CommandKey, IsThePrefixTheGroupABarAndTheCommand) {
  EXPECT_EQ(command_key("window", "title"), "plugin:window|title");
  EXPECT_EQ(command_group("plugin:window|title"), "window");
  // command_group needs both the prefix and the bar. If either is absent it returns an empty
  // string, which names no group.
  EXPECT_EQ(command_group("plugin:window"), "");
  EXPECT_EQ(command_group("window|title"), "");
  EXPECT_EQ(command_group("get_settings"), "");
}

struct UrlCase {
  std::string_view url;
  bool allowed;
};

// The quotes make an empty URL or a leading blank visible in the output.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class OpenUrlScopeTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrlScopeTest, AllowsOnlyWebMailAndPhoneUrls) {
  const auto refusal = (check_open_url(GetParam().url));
  if (GetParam().allowed) {
    EXPECT_FALSE(refusal.has_value()) << GetParam().url;
  } else {
    EXPECT_EQ(refusal.value_or("<allowed>"), "Not allowed to open url " + std::string(GetParam().url));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenUrlScopeTest,
    ::testing::Values(UrlCase{"https://example.com/docs?a=1", true}, UrlCase{"http://example.com", true},
                      UrlCase{"mailto:dispatch@example.com", true}, UrlCase{"tel:+15550100", true},
                      UrlCase{"https://", true}, UrlCase{"file:///etc/passwd", false},
                      UrlCase{"ftp://example.com/file", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"data:text/html,hi", false}, UrlCase{"httpx://example.com", false},
                      UrlCase{"http:/example.com", false}, UrlCase{" https://example.com", false},
                      UrlCase{"", false}));

// The part before the star has to be there in full: "tel:" fits "tel:*" with an empty rest, "te"
// does not. A pattern without a star must equal the whole URL, so the added "#x" fails.
TEST(OpenUrlScope, StarMatchesAnyRestAndNothingElse) {
  EXPECT_TRUE(url_matches_pattern("tel:*", "tel:"));
  EXPECT_TRUE(url_matches_pattern("tel:*", "tel:123"));
  EXPECT_FALSE(url_matches_pattern("tel:*", "te"));
  EXPECT_TRUE(url_matches_pattern("about:blank", "about:blank"));
  EXPECT_FALSE(url_matches_pattern("about:blank", "about:blank#x"));
}

// A page-side API that calls a key under another name than the grant table's
// would be refused; only the store's commands and opening paths stay refused.
TEST(PageScripts, CallOnlyGrantedKeysOrDeliberatelyRefusedOnes) {
  // Finds only keys that stand whole in the script text; one that a script joins from pieces at
  // run time is not seen here.
  const std::regex key_pattern(R"(plugin:[a-z_]+\|[a-z_]+)");
  // A key belongs in this set only if its refusal is intended. A new page API with an ungranted
  // key fails the test until it is granted or listed.
  const std::set<std::string> refused{"plugin:opener|open_path"};
  int keys_seen = 0;
  for (const auto& script : injected_page_scripts()) {
    // The iterators keep pointing into this string, so it has to be a named object that lives as
    // long as the loop.
    const std::string source(script.source);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), key_pattern);
         it != std::sregex_iterator(); ++it) {
      const std::string key = it->str();
      ++keys_seen;
      const bool granted = !check_page_call("main", kLocal, kLocal, key).has_value();
      EXPECT_TRUE(granted || refused.contains(key)) << script.name << " calls " << key;
    }
  }
  // Guards against a pass in which no script contained a recognisable key and nothing was
  // compared.
  EXPECT_GT(keys_seen, 0);
}

}  // namespace
}  // namespace vp::config
