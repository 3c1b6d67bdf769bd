/*
 * Installs small shell scripts that append a line to a marker file when they run, then checks that
 * record, the exit callback's count and what is left in the temporary root. The installer process
 * is not waited for by install(), so the tests poll for the marker, or pause before they conclude
 * that nothing ran. Refused installs must neither call the callback nor leave a folder behind. The
 * last test ends a running Qt event loop from another thread.
 */
#include "updater/package_installer.h"

#include "result_testing.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace vp::updater {
namespace {

using vp::testing::failure_text;

namespace fs = std::filesystem;

// Waits for a file the started installer writes; the installer runs on its own.
std::string wait_for_file(const fs::path& path) {
  // Gives up after 500 rounds of 20 ms, about 10 seconds; read_file then returns empty text and
  // the caller's comparison fails instead of hanging.
  for (int i = 0; i < 500 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it finish writing
  return testing::read_file(path);
}

// Records the path and arguments the script was started with. It appends, so a second run would
// show as a second line.
std::string recording_installer(const fs::path& marker) {
  return "#!/bin/sh\necho \"ran $0 $*\" >> '" + marker.string() + "'\n";
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
  return out;
}

TEST(PackageInstaller, WritesIntoAPrivateFolderStartsPassiveThenExits) {
  testing::TempFolder root;
  const fs::path marker = root.path() / "ran.txt";
  int exits = 0;
  PackageInstaller installer(root.path(), [&] { ++exits; });

  ASSERT_EQ(failure_text(installer.install(testing::bytes_of(recording_installer(marker)))), std::nullopt);
  EXPECT_EQ(exits, 1);

  const std::string ran = wait_for_file(marker);
  std::vector<fs::path> folders;
  // The marker lies in the same root, so plain files are left out of the count.
  for (const auto& p : entries(root.path()))
    if (fs::is_directory(p)) folders.push_back(p);
  ASSERT_EQ(folders.size(), 1u);
  const fs::path program = folders[0] / kInstallerFileName;
  EXPECT_EQ(ran, "ran " + program.string() + " --passive\n");

  struct stat info {};
  ASSERT_EQ(::stat(folders[0].c_str(), &info), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PackageInstaller, AProgramThatIsEndingStartsNothingAndKeepsNoFolder) {
  testing::TempFolder root;
  const fs::path marker = root.path() / "ran.txt";
  int exits = 0;
  // Shared with the installer, so a cancel after construction still reaches it.
  auto program_end = std::make_shared<Cancellation>();
  PackageInstaller installer(
      root.path(), [&] { ++exits; }, program_end);
  EXPECT_FALSE(installer.ending().stop_requested());
  program_end->cancel();
  EXPECT_TRUE(installer.ending().stop_requested());

  EXPECT_EQ(failure_text(installer.install(testing::bytes_of(recording_installer(marker)))),
            std::optional<std::string>(kInstallCancelledText));
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(entries(root.path()).empty());
  // A wrongly started script would write its marker a little later, so an immediate check could
  // miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(PackageInstaller, FailuresRejectWithTheirTextAndLeaveNothing) {
  testing::TempFolder root;
  int exits = 0;
  const struct {
    const char* name;
    fs::path temp_root;
    // The row with the ELF start splits its literal because \x7f followed by E would be read as
    // one longer hex escape. Its length is 1 + 11 = 12 bytes.
    std::string package;
    const char* starts_with;
  } cases[] = {
      {"missing folder", root.path() / "missing", "#!/bin/sh\n",
       "could not create a private folder for the update in "},
      {"not a program", root.path(),
       std::string("\x7f"
                   "ELF garbage",
                   12),
       "could not start the update installer "},
      {"empty package", root.path(), "", "could not start the update installer "},
  };
  for (const auto& c : cases) {
    PackageInstaller installer(c.temp_root, [&] { ++exits; });
    const auto failure = failure_text(installer.install(testing::bytes_of(c.package)));
    ASSERT_TRUE(failure) << c.name;
    EXPECT_TRUE(failure->starts_with(c.starts_with)) << c.name << ": " << *failure;
    EXPECT_TRUE(entries(root.path()).empty()) << c.name;
  }
  EXPECT_EQ(exits, 0);
}

TEST(QuitApplication, EndsTheEventLoopWhenCalledFromAWorker) {
  std::unique_ptr<QThread> worker(QThread::create(quit_application));
  QTimer guard;  // against a hang only; gone with the test
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10000);
  // The worker may call quit_application before exec() has begun; the loop must end with 0 even
  // then. The guard would end it with 1 after 10 seconds.
  worker->start();
  EXPECT_EQ(QCoreApplication::exec(), 0);
  // Destroying a QThread that is still running aborts the program.
  worker->wait();
}

}  // namespace
}  // namespace vp::updater
