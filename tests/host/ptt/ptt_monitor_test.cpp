/*
 * Checks how monitoring is assembled and taken apart: a starter supplies the poller, callbacks are
 * registered on it, and an atomic flag lets one installation through. The fake starter hands over
 * a poller that the test drives by hand, and notes what the test needs in a StarterRecord.
 * Failures are checked twice, as the returned error and as a printed line. The last test goes
 * through the real entry point instead.
 */
#include "ptt/ptt_monitor.h"

#include "ptt_fixtures.h"

#include <cstdlib>

namespace vp::ptt {
namespace {

using keys::Key;
using testing::FakeInputPoller;
using testing::Lines;
using testing::PttHarness;

struct StarterRecord {
  std::optional<std::chrono::milliseconds> interval;
  // Not owned: it dangles once the monitoring, or a failed installation, has destroyed the poller.
  FakeInputPoller* poller = nullptr;
  // Shared with the poller, whose destructor writes to it, so it can still be read after the
  // poller is gone.
  std::shared_ptr<FakeInputPoller::Probe> probe = std::make_shared<FakeInputPoller::Probe>();
};

// The returned function keeps a reference to the record, so the record must outlive it.
PollerStarter fake_starter(StarterRecord& record) {
  return [&record](std::chrono::milliseconds interval) -> std::unique_ptr<platform::InputPoller> {
    record.interval = interval;
    auto poller = std::make_unique<FakeInputPoller>(record.probe);
    // The raw pointer is taken before ownership passes to the caller.
    record.poller = poller.get();
    return poller;
  };
}

TEST(InstallPttMonitoring, StartsThePollerAndRoutesEachKindToItsCallback) {
  PttHarness h;
  h.mouse_button.set(2);
  StarterRecord record;
  std::atomic_flag installed;
  auto result = install_ptt_monitoring(fake_starter(record), installed, h.context());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(record.interval, std::chrono::milliseconds(50));
  EXPECT_TRUE(installed.test());
  EXPECT_EQ(h.take_lines(), (Lines{"Successfully initialized global device event handler",
                                   "Global PTT monitoring initialized"}));
  // One registration for each of key down, key up, mouse down and mouse up.
  EXPECT_EQ(result.value().registrations.size(), 4u);
  EXPECT_EQ(record.poller->callback_count(), 4u);

  FakeInputPoller& poller = *record.poller;
  poller.report_key_down(Key::T);
  poller.report_key_down(Key::T);
  poller.report_key_up(Key::T);
  // The callbacks read the type at each report, so switching it takes effect without a new
  // installation. T was released first, so the shared flag is clear for the mouse press.
  h.type.set("mouse");
  poller.report_mouse_down(2);
  poller.report_mouse_up(2);
  EXPECT_EQ(h.sink->take(), (Lines{R"j(ptt-event {"action":"keydown","key":"T"})j",
                                   R"j(ptt-event {"action":"keyup","key":"T"})j",
                                   R"j(ptt-event {"action":"keydown","key":"Mouse2 (Right)"})j",
                                   R"j(ptt-event {"action":"keyup","key":"Mouse2 (Right)"})j"}));
}

TEST(InstallPttMonitoring, PollerThatCannotStart) {
  PttHarness h;
  std::atomic_flag installed;
  auto result = install_ptt_monitoring(
      [](std::chrono::milliseconds) { return std::unique_ptr<platform::InputPoller>(); }, installed,
      h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Could not initialize device event handler");
  // A failed start leaves the flag clear, so a later installation is not turned away.
  EXPECT_FALSE(installed.test());
  EXPECT_EQ(h.take_lines(),
            Lines{"Failed to initialize device handler: Could not initialize device event handler"});
}

TEST(InstallPttMonitoring, SecondInstallationRemovesItsCallbacks) {
  PttHarness h;
  StarterRecord record;
  std::atomic_flag installed;
  // Setting the flag beforehand stands in for an earlier installation.
  installed.test_and_set();
  auto result = install_ptt_monitoring(fake_starter(record), installed, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to set global device handler");
  EXPECT_EQ(h.take_lines(),
            (Lines{"Successfully initialized global device event handler",
                   "Failed to initialize device handler: Failed to set global device handler"}));
  EXPECT_TRUE(record.probe->destroyed);
  // Zero shows that the callbacks were removed while the poller still existed, not merely lost
  // with it.
  EXPECT_EQ(record.probe->callbacks_when_destroyed, 0u);
}

TEST(InstallPttMonitoring, CallbacksStayWhileTheMonitoringIsKept) {
  PttHarness h;
  StarterRecord record;
  std::atomic_flag installed;
  {
    auto result = install_ptt_monitoring(fake_starter(record), installed, h.context());
    // Moving the value out makes this local the owner, so the end of the block is what stops the
    // monitoring.
    PttMonitoring kept = std::move(result).value();
    h.sink.reset();  // the callbacks hold their own copies of the sink
    record.poller->report_key_down(Key::T);
    EXPECT_TRUE(h.active);
  }
  // Read through the probe, because record.poller no longer points to a live object.
  EXPECT_TRUE(record.probe->destroyed);
}

// The real entry point, with no X display to poll.
TEST(StartGlobalPttMonitoring, FailsWithoutADisplay) {
  // This changes the environment of the whole process, so DISPLAY stays unset for tests that run
  // later in it.
  unsetenv("DISPLAY");
  ::testing::internal::CaptureStdout();
  const auto started = start_global_ptt_monitoring(std::make_shared<testing::RecordingSink>());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Could not initialize device event handler");
  EXPECT_EQ(out, "Failed to initialize device handler: Could not initialize device event handler\n");
}

}  // namespace
}  // namespace vp::ptt
