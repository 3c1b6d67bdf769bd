// The worker threads at the end of the program: a bounded wait that names
// what it gives up on, and tasks that may end after the pool is gone.
#include "app/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vp::app {
namespace {

using namespace std::chrono_literals;

// A generous bound for steps that must come back although a task never ends;
// reaching it means the step waited for the task.
constexpr auto kHang = 30s;

// A task that runs until the test lets it go.
class Gate {
 public:
  void open() { opened_.set_value(); }
  void wait() { released_.wait(); }

 private:
  std::promise<void> opened_;
  std::shared_future<void> released_ = opened_.get_future().share();
};

TEST(WorkerPool, TasksThatEndInTimeLetTheExitGoOnQuietly) {
  WorkerPool pool(4);
  std::atomic<int> ran = 0;
  for (int i = 0; i < 8; ++i) pool.start("get_settings", [&] { ++ran; });
  int pumped = 0;
  ::testing::internal::CaptureStdout();
  const bool ended = pool.close(kHang, [&] { ++pumped; });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(ended);
  EXPECT_EQ(ran.load(), 8);
  EXPECT_TRUE(pool.unfinished().empty());
}

TEST(WorkerPool, TheExitKeepsTheMainThreadsEventsGoingWhileItWaits) {
  // A command that needs the main thread ends only once its events are handled.
  WorkerPool pool(2);
  std::promise<void> handled;
  std::atomic<bool> posted = false;
  pool.start("show_txlog_popout", [&, done = handled.get_future().share()] {
    posted = true;
    done.wait();
  });
  bool answered = false;
  EXPECT_TRUE(pool.close(kHang, [&] {
    if (posted && !answered) {
      answered = true;
      handled.set_value();
    }
  }));
}

TEST(WorkerPool, TheExitGivesUpOnBlockedCommandsNamesThemAndStartsNothingAfterwards) {
  auto pool = std::make_unique<WorkerPool>(4);
  Gate gate;
  std::atomic<int> running = 0;
  std::atomic<int> ended = 0;
  const auto blocked = [&] {
    ++running;
    gate.wait();
    ++ended;
  };
  pool->start("update_settings", blocked);
  pool->start("check_for_update", blocked);
  pool->start("get_settings", [] {});
  while (running < 2) std::this_thread::yield();

  // Past the bound the test lets the commands end, so it can say what waited.
  const auto let_go = [&] {
    gate.open();
    while (ended < 2) std::this_thread::yield();
  };
  ::testing::internal::CaptureStdout();
  auto closing = std::async(std::launch::async, [&] { return pool->close(200ms, {}); });
  const bool closed_in_time = closing.wait_for(kHang) == std::future_status::ready;
  if (!closed_in_time) let_go();
  const std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(closed_in_time) << "the exit waited for the blocked commands";
  EXPECT_FALSE(closing.get());
  EXPECT_EQ(said,
            "Gave up waiting 200 ms for the commands still running at exit: update_settings, "
            "check_for_update\n");
  EXPECT_EQ(pool->unfinished(), (std::vector<std::string>{"update_settings", "check_for_update"}));

  // A command spawning more work once the program has ended starts nothing.
  std::atomic<bool> late_ran = false;
  pool->start("get_available_keys", [&] { late_ran = true; });
  EXPECT_EQ(pool->unfinished().size(), 2u);

  // Gone while its tasks run: that must not wait for them either, and their
  // ends touch nothing of the pool that went.
  auto destroying = std::async(std::launch::async, [&] { pool.reset(); });
  const bool destroyed_in_time = destroying.wait_for(kHang) == std::future_status::ready;
  let_go();
  EXPECT_TRUE(destroyed_in_time) << "destroying the pool waited for the blocked commands";
  EXPECT_FALSE(late_ran.load());
}

}  // namespace
}  // namespace vp::app
