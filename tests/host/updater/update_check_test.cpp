// The whole check against a real HTTP server on 127.0.0.1, with packages
// signed by minisign and an installer that records that it ran.
#include "updater/update_check.h"

#include "test_support.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vp::updater {
namespace {

namespace fs = std::filesystem;
using testing::SignatureAlgorithm;
using Route = testing::UpdateServer::Route;
using nlohmann::json;

// The path the check appends to its endpoint.
constexpr const char* kManifestRoute = "/radio/dispatch/update.json";
// Written once the first chunk is reported; a gated package waits for it.
constexpr const char* kFirstChunkReported = "first-chunk-reported";

// One call of the progress callback. `content_length` is 0 when the server announced no length.
struct Progress {
  std::uint64_t chunk;
  std::uint64_t content_length;
};

// Each test gets its own key pair, server and installer under one temporary folder: `www_` is what
// the server hands out, `installs_` is where the installer makes its private folders, and
// `marker_` is the file a started package writes to. A test publishes a package, serves a manifest
// that names it, runs the check and then looks at the result, the request log and the traces of an
// installation.
class UpdateCheck : public ::testing::Test {
 protected:
  // Members are built in the order they are declared. `folder_` must come before the paths made
  // from it, and `www_` must exist before `server_`, whose constructor writes routes.json there.
  UpdateCheck()
      : www_(make_folder("www")),
        installs_(make_folder("installs")),
        marker_(folder_.path() / "ran.txt"),
        keys_(testing::make_keys(folder_.path(), "release")),
        server_(www_),
        installer_(installs_, [this] { ++exits_; }) {
    settings_.pubkey_base64 = keys_.pubkey_base64();
    // The test server speaks plain http, which the check refuses without this.
    settings_.allow_insecure_http = true;
    // The version the manifests are compared with: "5.8.0" means no update, a different one means
    // an update.
    settings_.running_version = "5.8.0";
  }

  // Called while the fixture is still being built, so it may use nothing but `folder_`.
  fs::path make_folder(const char* name) {
    fs::create_directories(folder_.path() / name);
    return folder_.path() / name;
  }

  // A package of `size` bytes that is a shell script recording its start.
  std::string installer_package(std::size_t size = 200 * 1024) {
    // The shell stops at exit 0 and never reaches the padding that follows. `size` must be at
    // least the script's length, or resize would cut the script itself.
    std::string script = "#!/bin/sh\necho \"ran $*\" >> '" + marker_.string() + "'\nexit 0\n";
    script.resize(size, '#');
    return script;
  }

  // Writes the package, signs it and returns the manifest's base64 signature.
  std::string publish_package(const std::string& package,
                              SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed) {
    testing::write_file(www_ / "pkg.run", package);
    return testing::to_base64(testing::sign_file(keys_, www_ / "pkg.run", algorithm));
  }

  // `gated`: the package's first piece comes alone, the rest once it was reported.
  void serve(const json& manifest, std::vector<Route> extra = {}, bool package_length = true,
             bool gated = false) {
    testing::write_file(www_ / "update.json", manifest.dump());
    // Closes the gate again. A file left by an earlier case in the same test would let the whole
    // package through at once.
    fs::remove(www_ / kFirstChunkReported);
    // The standard routes go in after `extra` and the last one for a path wins, so `extra` can add
    // paths but cannot replace these two.
    extra.push_back({kManifestRoute, 200, "update.json", true, 65536});
    extra.push_back(
        {"/pkg.run", 200, "pkg.run", package_length, 16 * 1024, gated ? kFirstChunkReported : ""});
    server_.set_routes(extra);
  }

  std::string package_url() const { return server_.base_url() + "/pkg.run"; }

  Result<json> check(const std::string& endpoint) {
    return check_for_update(
        endpoint, settings_,
        [this](std::uint64_t chunk, std::uint64_t total) {
          progress_.push_back({chunk, total});
          // Opens the gate on the first report. `progress_` must therefore be empty when a gated
          // check starts, which is why the loops clear it.
          if (progress_.size() == 1) testing::write_file(www_ / kFirstChunkReported, "");
        },
        installer_);
  }

  // The log covers the whole life of the server, not just the latest check, so tests with several
  // cases look at its last entry.
  std::vector<json> requests() const {
    std::vector<json> out;
    for (const auto& line : server_.requests()) out.push_back(json::parse(line));
    return out;
  }

  // The installer's record once it ran `runs` times; it runs on its own after the start.
  std::string installer_record(std::size_t runs = 1) {
    std::string record;
    // Counts finished lines, up to 500 times 20 ms apart. If too few appear, the text read so far
    // is returned and the caller's comparison fails.
    for (int i = 0; i < 500; ++i) {
      record = testing::read_file(marker_);
      if (static_cast<std::size_t>(std::count(record.begin(), record.end(), '\n')) >= runs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a late extra run would show
    return testing::read_file(marker_);
  }

  // Nothing was written, started or ended.
  void expect_nothing_installed(const std::string& label) {
    // Looks at everything since the fixture was built, so it suits tests in which no check has
    // installed anything yet.
    EXPECT_TRUE(fs::is_empty(installs_)) << label;
    EXPECT_EQ(exits_.load(), 0) << label;
    // A script started by mistake needs a moment before its marker appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(marker_)) << label;
  }

  // Declared first and so destroyed last: the server has stopped before its root is deleted.
  testing::TempFolder folder_;
  fs::path www_;
  fs::path installs_;
  fs::path marker_;
  testing::MinisignKeys keys_;
  testing::UpdateServer server_;
  std::atomic<int> exits_ = 0;  // two checks may install at once
  PackageInstaller installer_;
  UpdaterSettings settings_;
  // Has no lock, so check() must not run on two threads at once; the test with two checks uses its
  // own counters.
  std::vector<Progress> progress_;
};

TEST_F(UpdateCheck, SameVersionIsNoUpdateAndNothingIsDownloaded) {
  // No entry for this platform either: an equal version never looks.
  serve({{"version", "5.8.0"},
         {"platforms", {{"windows-x86_64", {{"url", package_url()}, {"signature", "x"}}}}}});
  const auto result = check(server_.base_url());
  ASSERT_TRUE(result.ok()) << result.error();
  // A braced pair that starts with a string becomes an object member, so this is {"updated":false}
  // and not an array.
  EXPECT_EQ(result.value(), json({{"updated", false}}));

  const auto seen = requests();
  // One request in all: the manifest was fetched and the package was not.
  ASSERT_EQ(seen.size(), 1u);
  // Node lower-cases header names, hence the spelling of the keys below.
  EXPECT_EQ(seen[0]["url"], kManifestRoute);
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(seen[0]["headers"]["user-agent"], "vellicor-panel-updater/5.8.0");
  EXPECT_TRUE(progress_.empty());
  expect_nothing_installed("same version");
}

TEST_F(UpdateCheck, NoContentIsNoUpdate) {
  // The route names no file, as a 204 response has no body.
  server_.set_routes({{.path = kManifestRoute, .status = 204}});
  const auto result = check(server_.base_url());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), json({{"updated", false}}));
  expect_nothing_installed("204");
}

TEST_F(UpdateCheck, DownloadsWithProgressVerifiesStartsAndExits) {
  // The rows cover the three places where the entry may stand: under the platform with its package
  // type, under the plain platform, and at the top level of the manifest.
  const struct {
    const char* name;
    bool with_length;
    SignatureAlgorithm algorithm;
    const char* platform;  // nullptr: top-level entry
  } cases[] = {
      {"length, prehashed, typed platform", true, SignatureAlgorithm::prehashed, "linux-x86_64-run"},
      {"no length, legacy, plain platform", false, SignatureAlgorithm::legacy, "linux-x86_64"},
      {"length, top level", true, SignatureAlgorithm::prehashed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through all rows, so the traces of the previous one are cleared first.
    fs::remove(marker_);
    progress_.clear();
    exits_ = 0;
    const std::string package = installer_package();
    const json entry = {{"url", package_url()}, {"signature", publish_package(package, c.algorithm)}};
    json manifest = {{"version", "5.9.0"}, {"notes", "n"}, {"pub_date", "2026-12-01T10:00:00Z"}};
    if (c.platform) {
      // The Windows entry has an unusable url and signature; picking it by mistake would fail the
      // check.
      manifest["platforms"] = {{c.platform, entry},
                               {"windows-x86_64-nsis", {{"url", "x"}, {"signature", "y"}}}};
    } else {
      // Merges `url` and `signature` into the manifest itself.
      manifest.update(entry);
    }
    // Gated: 200 KiB go out in pieces of 16 KiB, and those after the first wait for the file that
    // the progress callback writes. A check that reported nothing until the download was complete
    // would never receive the rest.
    serve(manifest, {}, c.with_length, true);

    const auto result = check(server_.base_url());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), json({{"updated", true}, {"version", "5.9.0"}}));

    std::uint64_t sum = 0;
    for (const auto& p : progress_) {
      EXPECT_GT(p.chunk, 0u);
      EXPECT_EQ(p.content_length, c.with_length ? package.size() : 0u);
      sum += p.chunk;
    }
    // The chunks are sizes of single pieces, not running totals, so together they give 204800
    // bytes.
    EXPECT_EQ(sum, package.size());
    // Reported as it arrived: the rest was sent only after the first chunk's report.
    EXPECT_GT(progress_.size(), 1u);

    const auto seen = requests();
    // The package is fetched after the manifest, so it is the last entry even though earlier rows
    // have logged theirs.
    EXPECT_EQ(seen.back()["url"], "/pkg.run");
    EXPECT_EQ(seen.back()["headers"]["accept"], "application/octet-stream");

    EXPECT_EQ(exits_.load(), 1);
    EXPECT_EQ(installer_record(), "ran --passive\n");  // exactly once
  }
}

TEST_F(UpdateCheck, LowerAndPreReleaseVersionsAreUpdates) {
  // Anything that is not equal to the running 5.8.0 counts: a lower version, a pre-release that
  // sorts before it, and one that differs in its build part alone.
  for (const char* version : {"5.7.9", "5.8.0-rc.1", "5.8.0+build.2"}) {
    SCOPED_TRACE(version);
    fs::remove(marker_);
    const std::string package = installer_package(4096);
    serve({{"version", version}, {"url", package_url()}, {"signature", publish_package(package)}});
    const auto result = check(server_.base_url());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), json({{"updated", true}, {"version", version}}));
    EXPECT_EQ(installer_record(), "ran --passive\n");
  }
}

TEST_F(UpdateCheck, RefusalsRejectWithTheirTextBeforeAnythingIsWrittenOrStarted) {
  const std::string package = installer_package(4096);
  const std::string signature = publish_package(package);
  // publish_package returns base64, so the file is signed once more to get the plain text for the
  // altered comment.
  const std::string signature_file =
      testing::sign_file(keys_, www_ / "pkg.run", SignatureAlgorithm::prehashed);
  std::string comment_changed = signature_file;
  comment_changed.replace(comment_changed.find("vellicor"), 8, "VELLICOR");
  std::string tampered = package;
  // Changes one bit and keeps the length at 4096, so the size gives no sign of it.
  tampered[40] ^= 0x20;
  testing::write_file(www_ / "tampered.run", tampered);
  // Cut off after the colon, so it cannot be parsed.
  testing::write_file(www_ / "broken.json", "{\"version\": ");

  const json good_entry = {{"url", package_url()}, {"signature", signature}};
  const struct {
    const char* name;
    // Left as {} it is null, which tells the loop to serve the row's own routes in place of a
    // manifest.
    json manifest;
    std::vector<Route> routes;
    // Compared in full. In the pub_date row, "2026-02-30T10:00:00Z" has its day at index 8,
    // counted from 0, and February has no day 30.
    std::string error;
  } cases[] = {
      {"missing platform",
       {{"version", "5.9.0"}, {"platforms", {{"windows-x86_64", good_entry}}}},
       {},
       "none of the platforms \"linux-x86_64-run\", \"linux-x86_64\" was found in the response's `platforms` "
       "object"},
      {"missing url",
       {{"version", "5.9.0"}, {"signature", signature}},
       {},
       "the `url` field was not set on the updater response"},
      {"missing signature",
       {{"version", "5.9.0"}, {"platforms", {{"linux-x86_64", {{"url", package_url()}}}}}},
       {},
       "the `signature` field was not set on the updater response"},
      {"bad pub_date",
       {{"version", "5.9.0"},
        {"pub_date", "2026-02-30T10:00:00Z"},
        {"url", package_url()},
        {"signature", signature}},
       {},
       "the `pub_date` field of the updater response is not a valid date-time: invalid day 30 at position 8"},
      {"download not found",
       {{"version", "5.9.0"}, {"url", server_.base_url() + "/missing.run"}, {"signature", signature}},
       {},
       "Download request failed with status: 404 Not Found"},
      {"tampered package",
       {{"version", "5.9.0"}, {"url", server_.base_url() + "/tampered.run"}, {"signature", signature}},
       {{"/tampered.run", 200, "tampered.run"}},
       "the update signature does not match the downloaded package"},
      {"tampered trusted comment",
       {{"version", "5.9.0"}, {"url", package_url()}, {"signature", testing::to_base64(comment_changed)}},
       {},
       "the trusted comment of the update signature does not verify"},
      {"signature not base64",
       {{"version", "5.9.0"}, {"url", package_url()}, {"signature", "@@not base64@@"}},
       {},
       "the update signature is not valid base64"},
      {"package url not absolute",
       {{"version", "5.9.0"}, {"url", "pkg.run"}, {"signature", signature}},
       {},
       "relative URL without a base"},
      {"manifest is an error page",
       {},
       {{kManifestRoute, 500, "update.json"}},
       "Could not fetch a valid release JSON from the remote"},
      {"manifest is not JSON",
       {},
       {{kManifestRoute, 200, "broken.json"}},
       "Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress_.clear();
    std::vector<Route> routes = c.routes;
    // serve() would add its own manifest route last and so hide the row's 500 or broken.json. The
    // row with status 500 still sends the valid update.json left by an earlier row, so it is the
    // status that must lead to the refusal.
    if (c.manifest.is_null()) {
      routes.push_back({"/pkg.run", 200, "pkg.run"});
      server_.set_routes(routes);
    } else {
      serve(c.manifest, routes);
    }
    const auto result = check(server_.base_url());
    ASSERT_FALSE(result.ok()) << result.value().dump();
    EXPECT_EQ(result.error(), c.error);
    if (c.error.starts_with("Download request failed")) {
      EXPECT_TRUE(progress_.empty());  // an error page is no download
    }
    // Runs after each row, so a leftover is reported under the name of the first row that caused
    // it.
    expect_nothing_installed(c.name);
  }
}

TEST_F(UpdateCheck, ManifestsAndPackagesOverTheirLimitsAreRefusedAndNothingIsKept) {
  constexpr std::size_t kLimit = 64 * 1024;
  settings_.max_package_bytes = kLimit;
  // A manifest just over 1 MiB that is valid JSON otherwise.
  const std::string package = installer_package(kLimit + 1);
  json big = {{"version", "5.9.0"}, {"url", package_url()}, {"signature", publish_package(package)}};
  // The new member adds ,"notes":"" which is 11 characters, plus the filler. With a size of S
  // before, the total is S + 11 + (limit - S - 10) = limit + 1. The right side is evaluated first,
  // so dump() does not yet see the member.
  big["notes"] = std::string(kMaxManifestBytes - big.dump().size() - 10, 'n');
  ASSERT_EQ(big.dump().size(), kMaxManifestBytes + 1);
  testing::write_file(www_ / "big.json", big.dump());
  // The same manifest without the filler, so the package rows get past it and reach the download.
  json small = big;
  small.erase("notes");
  testing::write_file(www_ / "small.json", small.dump());

  const struct {
    const char* name;
    std::vector<Route> routes;
    std::string error;
    // Tells at which step the refusal must come: a manifest that is too large has to stop the
    // check before the package is asked for.
    bool package_requested;
  } cases[] = {
      {"manifest over 1 MiB, with its length",
       {{kManifestRoute, 200, "big.json", true}},
       "the update manifest is larger than 1 MiB",
       false},
      {"manifest over 1 MiB, without a length",
       {{kManifestRoute, 200, "big.json", false, 4096}},
       "the update manifest is larger than 1 MiB",
       false},
      {"package over the limit, with its length",
       {{"/pkg.run", 200, "pkg.run", true}},
       "the update package is larger than 65536 bytes, the most this program downloads",
       true},
      {"package over the limit, without a length",
       {{"/pkg.run", 200, "pkg.run", false, 4096}},
       "the update package is larger than 65536 bytes, the most this program downloads",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress_.clear();
    // A plain manifest and the package, unless the case serves its own (later routes win).
    std::vector<Route> routes = {{kManifestRoute, 200, "small.json"}, {"/pkg.run", 200, "pkg.run"}};
    // Appended after the defaults, so a row's route replaces the plain one for the same path.
    routes.insert(routes.end(), c.routes.begin(), c.routes.end());
    server_.set_routes(routes);
    const auto result = check(server_.base_url());
    ASSERT_FALSE(result.ok()) << result.value().dump();
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(requests().back()["url"], c.package_requested ? "/pkg.run" : kManifestRoute);
    // The row's name decides here, so the words "with its length" must stay in those names.
    // Without a length the package is refused while it streams, and some progress may already have
    // been reported.
    if (std::string(c.name).find("with its length") != std::string::npos) {
      EXPECT_TRUE(progress_.empty()) << "refused by its length, before a byte was taken";
    }
    expect_nothing_installed(c.name);
  }
}

TEST_F(UpdateCheck, APackageAtTheLimitStreamsIntoThePrivateFolder) {
  const std::string package = installer_package(96 * 1024);
  // The limit is inclusive: a package of exactly this many bytes passes, while the test above
  // refuses one that is a single byte over.
  settings_.max_package_bytes = package.size();
  // Sent without a length, so the check has to count the bytes as they come.
  serve({{"version", "5.9.0"}, {"url", package_url()}, {"signature", publish_package(package)}}, {}, false);
  const auto result = check(server_.base_url());
  ASSERT_TRUE(result.ok()) << result.error();
  std::uint64_t sum = 0;
  for (const auto& p : progress_) sum += p.chunk;
  EXPECT_EQ(sum, package.size());
  // The installer started from the one private folder it was written to.
  EXPECT_EQ(installer_record(), "ran --passive\n");
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(installs_)) folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(testing::read_file(folders[0] / kInstallerFileName), package);
  // owner_all is 0700: nothing for the group or others.
  EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(UpdateCheck, EndpointSlashesAreTrimmedOnlyAtTheEnd) {
  const std::string package = installer_package(4096);
  // An equal version needs neither url nor signature.
  const json manifest = {{"version", "5.8.0"}};
  testing::write_file(www_ / "update.json", manifest.dump());
  server_.set_routes(
      {{kManifestRoute, 200, "update.json"}, {"/srv//a/radio/dispatch/update.json", 200, "update.json"}});

  // The slashes at the end go before the manifest path is added, while the double slash inside
  // "/srv//a" must arrive unchanged.
  const struct {
    std::string endpoint;
    const char* path_seen;
  } cases[] = {
      {server_.base_url() + "///", kManifestRoute},
      {server_.base_url() + "/srv//a///", "/srv//a/radio/dispatch/update.json"},
  };
  for (const auto& c : cases) {
    const auto result = check(c.endpoint);
    ASSERT_TRUE(result.ok()) << c.endpoint << ": " << result.error();
    EXPECT_EQ(result.value(), json({{"updated", false}}));
    EXPECT_EQ(requests().back()["url"], c.path_seen) << c.endpoint;
  }
}

TEST_F(UpdateCheck, BadEndpointsAreRefusedBeforeAnyRequest) {
  // The second row has a host and port but no scheme, so it counts as relative. The last one is a
  // working address that fails solely because plain http is turned off for it.
  const struct {
    std::string endpoint;
    bool allow_insecure;
    std::string error;
  } cases[] = {
      {"", true, "relative URL without a base"},
      {"127.0.0.1:30120", true, "relative URL without a base"},
      {"http://", true, "empty host"},
      {server_.base_url(), false,
       "The updater URL " + server_.base_url() +
           "/radio/dispatch/update.json must use a secure protocol like https"},
  };
  for (const auto& c : cases) {
    settings_.allow_insecure_http = c.allow_insecure;
    const auto result = check(c.endpoint);
    ASSERT_FALSE(result.ok()) << c.endpoint;
    EXPECT_EQ(result.error(), c.error) << c.endpoint;
  }
  // Checked once at the end for all rows, as the log would keep a request from any of them.
  EXPECT_TRUE(requests().empty());
}

TEST_F(UpdateCheck, UnreachableServerGivesTheClientText) {
  // A port that was just free: nothing listens there.
  testing::TempFolder other;
  std::string closed_url;
  {
    // Leaving the block kills this server and waits for it, so its port is closed by the time of
    // the check. The URL has to be copied out before that.
    testing::UpdateServer gone(other.path());
    closed_url = gone.base_url();
  }
  const auto result = check(closed_url);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Connection refused");
}

// Stores each event before it reports failure, so a test can see both what was sent and that the
// error did not stop the check.
class FailingSink : public EventSink {
 public:
  Result<void> emit_to_all(const std::string& event, const json& payload) override {
    events.emplace_back(event, payload);
    return Failure("no page to take it");
  }
  std::vector<std::pair<std::string, json>> events;
};

TEST_F(UpdateCheck, ProgressReachesThePagesAndAFailedEmitIsNoFailure) {
  const std::string package = installer_package();
  // Not gated: the file that opens the gate is written by the callback in check(), which this test
  // bypasses to pass its own.
  serve({{"version", "6.0.0"}, {"url", package_url()}, {"signature", publish_package(package)}});
  FailingSink sink;
  const auto result = check_for_update(server_.base_url(), settings_, progress_to_pages(sink), installer_);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_FALSE(sink.events.empty());
  std::uint64_t sum = 0;
  for (const auto& [event, payload] : sink.events) {
    EXPECT_EQ(event, "update-progress");
    EXPECT_EQ(payload["content_length"], package.size());
    sum += payload["chunk"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, package.size());
  EXPECT_EQ(installer_record(), "ran --passive\n");
}

// Both checks share the settings, the server and the installer. Each has its own slot for result
// and byte count, so chunks credited to the wrong check would upset the sums.
TEST_F(UpdateCheck, TwoChecksAtOnceOnTheWorkerPoolEachDoTheirOwn) {
  const std::string package = installer_package();
  serve({{"version", "5.9.0"}, {"url", package_url()}, {"signature", publish_package(package)}});
  std::uint64_t sums[2] = {0, 0};
  // Stays empty until the worker has stored its result, so a task that did not finish shows up as
  // a missing value.
  std::optional<Result<json>> results[2];
  // The host runs commands on a Qt thread pool; this thread keeps no loop running.
  for (int i = 0; i < 2; ++i) {
    // `i` is copied because the loop variable changes and ends while the tasks run; the rest may
    // be captured by reference because of the wait below.
    QThreadPool::globalInstance()->start([&, i] {
      results[i] = check_for_update(
          server_.base_url(), settings_, [&, i](std::uint64_t chunk, std::uint64_t) { sums[i] += chunk; },
          installer_);
    });
  }
  // Must come before the results are read and before the locals that the tasks write to go away.
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(results[i].has_value());
    ASSERT_TRUE(results[i]->ok()) << results[i]->error();
    EXPECT_EQ(results[i]->value(), json({{"updated", true}, {"version", "5.9.0"}}));
    EXPECT_EQ(sums[i], package.size());
  }
  EXPECT_EQ(requests().size(), 4u);  // two manifests, two downloads
  EXPECT_EQ(exits_.load(), 2);
  // Both scripts append the same line to one marker, so it does not matter which runs first.
  EXPECT_EQ(installer_record(2), "ran --passive\nran --passive\n");
}

}  // namespace
}  // namespace vp::updater
