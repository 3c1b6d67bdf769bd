/*
 * Checks path functions that work on the text alone, then the commands that expose them to the
 * page under keys starting with plugin:path|, and last the queries answered from the app's
 * configuration. Path queries run against a fixed set of base directories and a fixed working
 * directory, so the results do not depend on the machine. Commands are called directly, with no
 * dispatcher or thread in between, and yield either JSON or a rejection text.
 */
#include "commands/path_queries.h"

#include "commands/app_queries.h"

#include <gtest/gtest.h>

namespace vp::commands {
namespace {

using nlohmann::json;

struct PathOpCase {
  std::string_view input;
  std::string_view normalized;
  std::string_view dirname;
  std::string_view basename;
  std::string_view extname;
};

void PrintTo(const PathOpCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class PathOpsTest : public ::testing::TestWithParam<PathOpCase> {};

TEST_P(PathOpsTest, LexicalPosixOperations) {
  const auto& c = GetParam();
  EXPECT_EQ(normalize_path(c.input), c.normalized);
  EXPECT_EQ(path_dirname(c.input), c.dirname);
  EXPECT_EQ(path_basename(c.input), c.basename);
  EXPECT_EQ(path_extname(c.input), c.extname);
}

// Only normalizing resolves dots: for /a//b/./c/../d.tar.gz it gives /a/b/d.tar.gz, while dirname
// cuts the text as it stands and keeps /a//b/./c/.. as the folder. Leading .. parts stay in a
// relative path but vanish at the root, so /../etc becomes /etc. A trailing slash survives
// normalizing, yet basename skips it. The extension starts at the last dot, except that a name's
// leading dot does not count: .bashrc has none, and a. has a lone dot.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathOpsTest,
    ::testing::Values(PathOpCase{"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", ".txt"},
                      PathOpCase{"/a//b/./c/../d.tar.gz", "/a/b/d.tar.gz", "/a//b/./c/..", "d.tar.gz", ".gz"},
                      PathOpCase{"a/b/", "a/b/", "a", "b", ""},
                      PathOpCase{"../x/../../y", "../../y", "../x/../..", "y", ""},
                      PathOpCase{"/../etc", "/etc", "/..", "etc", ""}, PathOpCase{"/", "/", "/", "", ""},
                      PathOpCase{"", ".", ".", "", ""}, PathOpCase{"file", "file", ".", "file", ""},
                      PathOpCase{"/home/u/.bashrc", "/home/u/.bashrc", "/home/u", ".bashrc", ""},
                      PathOpCase{"/x/a.", "/x/a.", "/x", "a.", "."},
                      PathOpCase{"/top", "/top", "/", "top", ""}));

TEST(PathOps, JoinAndResolve) {
  // The parts are joined first and normalized afterwards: /a/b/../c becomes /a/c.
  EXPECT_EQ(join_paths({"/a", "b/", "../c", ""}), "/a/c");
  EXPECT_EQ(join_paths({}), ".");
  // An absolute part discards what came before it, so a and /work drop out at /b. Unlike
  // normalizing, resolving also removes the trailing slash of c/.
  EXPECT_EQ(resolve_paths({"a", "/b", "c/"}, "/work"), "/b/c");
  EXPECT_EQ(resolve_paths({"x", ".."}, "/work/dir"), "/work/dir");
  EXPECT_EQ(resolve_paths({}, "/work"), "/work");
  EXPECT_EQ(path_basename("/a/page.html", ".html"), "page");
  // A suffix that makes up the whole name is kept, so the result does not come out blank.
  EXPECT_EQ(path_basename("/a/.html", ".html"), ".html");
}

BaseDirectories directories() {
  // Desktop is listed here and is still answered like the unlisted Nowhere, as a folder this
  // system does not have.
  return {{{"AppData", "/home/u/.local/share/app.vellicor.panel"}, {"Temp", "/tmp"}, {"Desktop", ""}},
          "/work"};
}

struct QueryCase {
  std::string_view key;
  // In the cases below, a braced list whose elements are all pairs starting with a string becomes
  // a JSON object, and other lists become arrays: {{"paths", {"a", "b"}}} is an object holding one
  // array.
  json args;
  json result;        // expected value on success
  std::string error;  // expected rejection otherwise
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.key << " " << c.args.dump(); }

// The path command that the window layer registers under `key`.
Result<json> run_path_query(std::string_view key, const json& args) {
  constexpr std::string_view kGroup = "plugin:path|";
  for (const PathCommand& command : path_commands()) {
    // The group is cut off by its length, 12, without being compared, so a key must have at least
    // that many characters or substr throws. The command gets the full key, because its rejection
    // texts quote it.
    if (key.substr(kGroup.size()) == command.name) return command.run(key, args, directories());
  }
  return Failure("no path command answers " + std::string(key));
}

class PathQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(PathQueryTest, AnswersOrRejects) {
  const auto& c = GetParam();
  const auto outcome = run_path_query(c.key, c.args);
  if (c.error.empty()) {
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value(), c.result);
  } else {
    // The streamed value is evaluated just when the assertion fails, that is when the outcome does
    // hold a value; the error on the success branch works the same way.
    ASSERT_FALSE(outcome.ok()) << outcome.value();
    EXPECT_EQ(outcome.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathQueryTest,
    ::testing::Values(
        QueryCase{"plugin:path|resolve_directory",
                  {{"directory", "AppData"}, {"path", "logs/today.txt"}},
                  "/home/u/.local/share/app.vellicor.panel/logs/today.txt",
                  ""},
        QueryCase{"plugin:path|resolve_directory", {{"directory", "Temp"}}, "/tmp", ""},
        QueryCase{"plugin:path|resolve_directory",
                  {{"directory", "Desktop"}},
                  nullptr,
                  "unknown path: no Desktop folder on this system"},
        QueryCase{"plugin:path|resolve_directory",
                  {{"directory", "Nowhere"}},
                  nullptr,
                  "unknown path: no Nowhere folder on this system"},
        QueryCase{"plugin:path|join", {{"paths", {"a", "b"}}}, "a/b", ""},
        QueryCase{"plugin:path|resolve", {{"paths", {"a"}}}, "/work/a", ""},
        QueryCase{"plugin:path|normalize", {{"path", "/a/./b/.."}}, "/a", ""},
        QueryCase{"plugin:path|dirname", {{"path", "/a/b"}}, "/a", ""},
        QueryCase{"plugin:path|extname", {{"path", "x.json"}}, ".json", ""},
        QueryCase{"plugin:path|basename", {{"path", "/a/b.json"}, {"ext", ".json"}}, "b", ""},
        QueryCase{"plugin:path|is_absolute", {{"path", "/a"}}, true, ""},
        QueryCase{"plugin:path|is_absolute", {{"path", "a"}}, false, ""},
        QueryCase{
            "plugin:path|dirname", json::object(), nullptr,
            "invalid args `path` for command `plugin:path|dirname`: command plugin:path|dirname missing "
            "required key path"},
        QueryCase{"plugin:path|dirname",
                  {{"path", 7}},
                  nullptr,
                  "invalid args `path` for command `plugin:path|dirname`: invalid type, expected a string"},
        QueryCase{"plugin:path|join",
                  {{"paths", {"a", 1}}},
                  nullptr,
                  "invalid args `paths` for command `plugin:path|join`: invalid type, expected a sequence of "
                  "strings"},
        QueryCase{"plugin:path|normalize", json::array(), nullptr,
                  "invalid args `path` for command `plugin:path|normalize`: command plugin:path|normalize "
                  "missing required key path"}));

TEST(AppQuery, AnswersFromTheConfiguration) {
  const auto& config = config::app_config();
  const std::map<std::string_view, json> expected{{"version", "5.8.0"},
                                                  {"name", "Vellicor Panel"},
                                                  {"identifier", config.product.identifier},
                                                  {"framework_version", "6.4.2"},
                                                  {"bundle_type", nullptr}};
  std::map<std::string_view, json> answered;
  // The framework version is passed in and must come back unchanged under its own name. Comparing
  // whole maps makes an extra or a missing query fail too.
  for (const AppQueryCommand& query : app_queries()) answered[query.name] = query.answer(config, "6.4.2");
  EXPECT_EQ(answered, expected);
}

}  // namespace
}  // namespace vp::commands
