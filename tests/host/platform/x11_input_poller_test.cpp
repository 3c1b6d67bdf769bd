/*
 * Presses keys and mouse buttons on a private X server and checks which events the input poller
 * reports, and in which order. One server serves the whole fixture suite. Each test gets its own
 * display connection, a poller with a 50 ms interval and a Recorder that collects the callbacks as
 * text. A test sends input through xdotool or XTest and then takes the events gathered so far.
 * Held keys, Num Lock and the layout live in the server and outlast a test, so tests release what
 * they press and set the state they depend on.
 */
#include "platform/x11/x11_input_poller.h"

#include "result_testing.h"
#include "x11_requirement.h"
#include "xvfb_display.h"

// gtest before Xlib, whose macro None would break gtest's own type.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vp::platform {
namespace {

using vp::testing::failure_text;

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// What the poller reported, as "down T", "up T", "mouse down 4".
class Recorder {
 public:
  // The callbacks capture this, so a recorder must stay at its address while its registrations
  // exist.
  explicit Recorder(InputPoller& poller) {
    regs_.push_back(poller.on_key_down([this](keys::Key k) { add("down ", k); }));
    regs_.push_back(poller.on_key_up([this](keys::Key k) { add("up ", k); }));
    regs_.push_back(poller.on_mouse_down([this](std::uint64_t b) { add("mouse down ", b); }));
    regs_.push_back(poller.on_mouse_up([this](std::uint64_t b) { add("mouse up ", b); }));
  }

  // Waits until `count` events arrived (or a generous limit passed), then a
  // few more polls to catch anything extra; everything seen so far.
  Events wait_for(std::size_t count) {
    {
      // The inner scope releases the mutex before quiet() locks it again; holding it across that
      // call would deadlock.
      std::unique_lock lock(mutex_);
      // Running into the limit is not reported here. The caller's comparison then fails and shows
      // what did arrive.
      changed_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    }
    return quiet();
  }
  // What arrived within a few more polls.
  Events quiet() {
    // About five polls at the 50 ms interval the tests use.
    std::this_thread::sleep_for(250ms);
    std::lock_guard lock(mutex_);
    // Takes the events and leaves the list empty, so the next wait sees only what came after this
    // one.
    return std::exchange(events_, {});
  }

 private:
  void add(const char* what, keys::Key key) { add(what + std::string(keys::key_identity_name(key))); }
  void add(const char* what, std::uint64_t button) { add(what + std::to_string(button)); }
  void add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    // Called after the lock is gone, so the woken thread does not at once block on the mutex.
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Events events_;
  // Declared last and therefore destroyed first, while the mutex and the list that the callbacks
  // use still exist.
  std::vector<Registration> regs_;
};

class X11InputPollerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new testing::XvfbDisplay();
    // XOpenDisplay(nullptr) takes its server from DISPLAY, so this has to be set before SetUp
    // opens the connection and starts the poller.
    if (xvfb_->running()) setenv("DISPLAY", xvfb_->name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    // Returning early leaves the display, the poller and the recorder null. TearDown still runs
    // and accepts that.
    if (!xvfb_->running()) return testing::x11_unavailable("no private X server: " + xvfb_->error());
    if (!testing::on_path("xdotool")) return testing::x11_unavailable("xdotool is not installed");
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    auto started = start_x11_input_poller(50ms);
    ASSERT_TRUE(started.ok()) << started.error();
    poller_ = std::move(started).value();
    recorder_ = std::make_unique<Recorder>(*poller_);
  }
  void TearDown() override {
    // The recorder's registrations belong to the poller, so it goes first.
    recorder_.reset();
    poller_.reset();
    if (display_) XCloseDisplay(display_);
  }

  void xdotool(const std::string& args) {
    // A failed ASSERT leaves only this helper, and the calling test carries on to its next line.
    ASSERT_EQ(testing::run_with_display(xvfb_->name(), "xdotool " + args), 0) << args;
  }

  // Presses or releases the physical key of a keysym, with no modifier help.
  void fake_key(const char* keysym_name, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name));
    // XKeysymToKeycode returns 0 when no key of the current layout carries the keysym.
    ASSERT_NE(code, 0) << keysym_name;
    fake_keycode(code, down);
  }
  void fake_keycode(KeyCode code, bool down) {
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    // Xlib buffers requests. Without the flush the event could stay in this process while the test
    // waits for it.
    XFlush(display_);
  }

  void set_num_lock(bool on) {
    // Which modifier bit stands for Num Lock depends on the server's modifier map, so it is asked
    // for and not assumed.
    const unsigned mask = XkbKeysymToModifiers(display_, XK_Num_Lock);
    ASSERT_NE(mask, 0u);
    // Only the bits in the mask are touched: passing the mask again locks Num Lock, passing 0
    // releases it, and other locks stay as they are.
    XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
    // Waits until the server has handled the change, so that a press sent by xdotool over another
    // connection already meets the new state.
    XSync(display_, False);
  }

  static inline testing::XvfbDisplay* xvfb_ = nullptr;
  Display* display_ = nullptr;
  std::unique_ptr<InputPoller> poller_;
  std::unique_ptr<Recorder> recorder_;
};

TEST_F(X11InputPollerTest, EachKeyPressGivesOneDownAndOneUp) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"t", "T"},
      {"Control_L", "LControl"},
      {"KP_Enter", "Enter"},
      {"Return", "Enter"},
      {"KP_Add", "NumpadAdd"},
      {"1", "1"},
      {"F5", "F5"},
      {"space", "Space"},
      {"grave", "Grave"},
      {"Next", "PageDown"},
      {"Super_L", "LMeta"},
      {"Escape", "Escape"},
      {"BackSpace", "Backspace"},
      {"bracketleft", "LeftBracket"},
      {"ISO_Level3_Shift", "RAlt"},
      {"KP_1", "Numpad1"},  // xdotool turns Num Lock on for it
  };
  for (const auto& [keysym, key] : cases) {
    xdotool("keydown " + keysym);
    // The comparison is with the full list, so a second event for the same press, or one for
    // another key, fails too.
    EXPECT_EQ(recorder_->wait_for(1), Events{"down " + key}) << keysym;
    xdotool("keyup " + keysym);
    EXPECT_EQ(recorder_->wait_for(1), Events{"up " + key}) << keysym;
  }
}

// xdotool presses the left modifier along with a right one, so these go
// through XTest by keycode.
TEST_F(X11InputPollerTest, RightHandModifiersAreTheirOwnKeys) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"Control_R", "RControl"}, {"Shift_R", "RShift"}, {"Alt_R", "RAlt"}, {"Shift_L", "LShift"}};
  for (const auto& [keysym, key] : cases) {
    fake_key(keysym, true);
    EXPECT_EQ(recorder_->wait_for(1), Events{"down " + key}) << keysym;
    fake_key(keysym, false);
    EXPECT_EQ(recorder_->wait_for(1), Events{"up " + key}) << keysym;
  }
}

TEST_F(X11InputPollerTest, HeldKeyAutoRepeatGivesNothingMore) {
  xdotool("keydown t");
  EXPECT_EQ(recorder_->wait_for(1), Events{"down T"});
  std::this_thread::sleep_for(1200ms);  // past the server's auto-repeat delay
  xdotool("keyup t");
  // Events from auto-repeat during the sleep would have been collected by now and would stand
  // before "up T".
  EXPECT_EQ(recorder_->wait_for(1), Events{"up T"});
}

TEST_F(X11InputPollerTest, KeysTheHostNeverReportsStaySilent) {
  set_num_lock(false);  // keypad 5 is nothing only without Num Lock
  for (const char* keysym : {"KP_Begin", "Pause", "Print", "Menu", "Scroll_Lock", "Num_Lock"}) {
    xdotool(std::string("keydown ") + keysym);
    // Three poll intervals, so that the poller has a chance to see the key held and does not miss
    // a press that falls between two polls.
    std::this_thread::sleep_for(150ms);
    xdotool(std::string("keyup ") + keysym);
    std::this_thread::sleep_for(150ms);
  }
  // A key that is reported, so silence is not just a stalled poller.
  xdotool("keydown z");
  // Also proves the silence before it: an event from any of the keys above would still be in the
  // list and come before "down Z".
  EXPECT_EQ(recorder_->wait_for(1), Events{"down Z"});
  xdotool("keyup z");
  EXPECT_EQ(recorder_->wait_for(1), Events{"up Z"});
}

// The host's key counts as down while at least one of the two physical keys is held. The second
// press and the first release therefore change nothing, and only the last release is reported.
TEST_F(X11InputPollerTest, BothEnterKeysAreOneKey) {
  xdotool("keydown Return");
  EXPECT_EQ(recorder_->wait_for(1), Events{"down Enter"});
  xdotool("keydown KP_Enter");
  xdotool("keyup Return");
  // No event is expected, so this uses quiet(); wait_for(1) would sit out its 5 second limit
  // first.
  EXPECT_EQ(recorder_->quiet(), Events{});  // still held through the keypad Enter
  xdotool("keyup KP_Enter");
  EXPECT_EQ(recorder_->wait_for(1), Events{"up Enter"});
}

TEST_F(X11InputPollerTest, KeypadFollowsNumLock) {
  // The keypad 1 key carries KP_End without Num Lock and KP_1 with it. Working by keycode presses
  // the same physical key in both states, without the Num Lock help xdotool gives.
  const KeyCode keypad_1 = XKeysymToKeycode(display_, XK_KP_End);
  ASSERT_NE(keypad_1, 0);
  set_num_lock(false);
  fake_keycode(keypad_1, true);
  EXPECT_EQ(recorder_->wait_for(1), Events{"down End"});
  fake_keycode(keypad_1, false);
  EXPECT_EQ(recorder_->wait_for(1), Events{"up End"});

  set_num_lock(true);
  fake_keycode(keypad_1, true);
  EXPECT_EQ(recorder_->wait_for(1), Events{"down Numpad1"});
  // The release is the key the press was, even once Num Lock is off again.
  set_num_lock(false);
  fake_keycode(keypad_1, false);
  EXPECT_EQ(recorder_->wait_for(1), Events{"up Numpad1"});
}

TEST_F(X11InputPollerTest, LayoutChangeWhileRunningIsFollowed) {
  if (!testing::on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
  // Looked up while the US layout is active. After the switch the same physical key gives z on the
  // German layout, and looking up XK_y then would find a different key.
  const KeyCode us_y = XKeysymToKeycode(display_, XK_y);
  ASSERT_EQ(testing::run_with_display(xvfb_->name(), "setxkbmap de"), 0);
  std::this_thread::sleep_for(200ms);  // let the poller see the new mapping
  fake_keycode(us_y, true);
  EXPECT_EQ(recorder_->wait_for(1), Events{"down Z"});
  fake_keycode(us_y, false);
  EXPECT_EQ(recorder_->wait_for(1), Events{"up Z"});

  // A second, non-Latin layout group active: the first group's letters stand.
  ASSERT_EQ(testing::run_with_display(xvfb_->name(), "setxkbmap -layout us,ru"), 0);
  std::this_thread::sleep_for(200ms);
  // Groups count from 0, so 1 selects the Russian layout. The expected "Y" comes from group 0.
  XkbLockGroup(display_, XkbUseCoreKbd, 1);
  XFlush(display_);
  fake_keycode(us_y, true);
  EXPECT_EQ(recorder_->wait_for(1), Events{"down Y"});
  fake_keycode(us_y, false);
  EXPECT_EQ(recorder_->wait_for(1), Events{"up Y"});
  // The server is shared by the suite, so the US layout has to be back for the tests that follow.
  ASSERT_EQ(testing::run_with_display(xvfb_->name(), "setxkbmap us"), 0);
}

TEST_F(X11InputPollerTest, MouseButtonsInHostNumbering) {
  // X counts the middle button as 2 and the right one as 3, the reverse of the host. It uses 4 to
  // 7 for scrolling, so the side buttons 8 and 9 become 4 and 5.
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {3, 2}, {2, 3}, {8, 4}, {9, 5}};
  for (const auto& [x_button, host] : cases) {
    xdotool("mousedown " + std::to_string(x_button));
    EXPECT_EQ(recorder_->wait_for(1), Events{"mouse down " + std::to_string(host)}) << x_button;
    xdotool("mouseup " + std::to_string(x_button));
    EXPECT_EQ(recorder_->wait_for(1), Events{"mouse up " + std::to_string(host)}) << x_button;
  }
}

// A second poller starts while A is already down. It must take that as its starting state: a "down
// A" of its own would show up beside "down B" and fail the comparison.
TEST_F(X11InputPollerTest, WhatIsHeldAtStartIsNoPress) {
  xdotool("keydown a");
  EXPECT_EQ(recorder_->wait_for(1), Events{"down A"});
  auto started = start_x11_input_poller(50ms);
  ASSERT_TRUE(started.ok()) << started.error();
  auto second = std::move(started).value();
  // Declared after the second poller, so it is destroyed before the poller it listens to.
  Recorder late(*second);
  xdotool("keydown b");
  EXPECT_EQ(late.wait_for(1), Events{"down B"});
  xdotool("keyup a");
  EXPECT_EQ(late.wait_for(1), Events{"up A"});  // held before, so its release is seen
  xdotool("keyup b");
  EXPECT_EQ(late.wait_for(1), Events{"up B"});
}

// Stands outside the fixture because it needs no X server.
TEST(X11InputPollerStart, NoDisplayNoPoller) {
  const char* saved = std::getenv("DISPLAY");
  // Copied before unsetenv, which may invalidate the pointer from getenv. Afterwards that pointer
  // only tells whether the variable was set at all.
  const std::string restore = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(failure_text(start_x11_input_poller(50ms)), "cannot open the X display");
  if (saved) setenv("DISPLAY", restore.c_str(), 1);
}

}  // namespace
}  // namespace vp::platform
