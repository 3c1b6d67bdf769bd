/*
 * Runs the X11 window helpers against a private X server and reads the outcome back through Xlib.
 * A test makes its windows, calls a helper, then asks the server for the transient hint, the input
 * focus or the property. XSync stands between steps because Xlib buffers requests and errors
 * arrive later than the call that caused them. The last test passes a null display and needs no
 * server.
 */
#include "platform/x11/x11_window_owner.h"

#include "platform/x11/x11_dark_frame.h"

#include "result_testing.h"
#include "x11_requirement.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vp::platform {
namespace {

using vp::testing::failure_text;

// GoogleTest builds a new fixture for each test, so each gets its own server and no focus or
// window carries over.
class X11WindowOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip or failure macro returns only from the helper, so this return is what keeps the
    // rest of SetUp from running without a server.
    if (!xvfb.running()) return testing::x11_unavailable("no private X server: " + xvfb.error());
    display = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped early, hence the check. The connection closes here,
    // before the xvfb member is destroyed and its server stopped.
    if (display) XCloseDisplay(display);
  }

  Window make_window(bool mapped) {
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    if (mapped) {
      // Events must be selected before mapping, or MapNotify could be missed and the loop below
      // would wait forever. The wait matters because X refuses focus to a window that is not
      // viewable.
      XSelectInput(display, w, StructureNotifyMask);
      XMapWindow(display, w);
      XEvent event;
      do XNextEvent(display, &event);
      while (event.type != MapNotify);
    }
    return w;
  }

  testing::XvfbDisplay xvfb;
  Display* display = nullptr;
};

TEST_F(X11WindowOwnerTest, MarksTheWindowTransientForItsOwner) {
  const Window owner = make_window(true);
  const Window owned = make_window(true);
  EXPECT_EQ(failure_text(set_x11_transient_for(display, owned, owner)), std::nullopt);
  XSync(display, False);
  Window read = 0;
  ASSERT_TRUE(XGetTransientForHint(display, owned, &read));
  EXPECT_EQ(read, owner);
}

TEST_F(X11WindowOwnerTest, FocusOverridesALaterFocusOfAnotherWindow) {
  const Window ours = make_window(true);
  const Window other = make_window(true);
  // Focus starts on the other window, so the final reading can only be right if the helper moved
  // it.
  XSetInputFocus(display, other, RevertToParent, CurrentTime);
  XSync(display, False);
  focus_x11_window(display, ours);
  XSync(display, False);
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  EXPECT_EQ(focused, ours);
}

TEST_F(X11WindowOwnerTest, UnmappedWindowIsLeftAlone) {
  const Window other = make_window(true);
  const Window hidden = make_window(false);
  XSetInputFocus(display, other, RevertToParent, CurrentTime);
  XSync(display, False);
  focus_x11_window(display, hidden);  // focusing it would be a BadMatch
  // Waits for the server's answers, so an error caused by the helper surfaces here and not in a
  // later step.
  XSync(display, False);
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  EXPECT_EQ(focused, other);
}

TEST_F(X11WindowOwnerTest, DarkFrameIsTheThemeVariantHintWindowManagersRead) {
  const Window window = make_window(false);
  request_x11_dark_frame(display, window);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  // The length counts 32-bit units, so 16 allows 64 bytes, ample for "dark". With format 8, count
  // is in bytes, which is why it can serve as the string length below.
  ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_GTK_THEME_VARIANT", False), 0, 16,
                               False, AnyPropertyType, &type, &format, &count, &after, &value),
            Success);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), count), "dark");
  EXPECT_EQ(type, XInternAtom(display, "UTF8_STRING", False));
  EXPECT_EQ(format, 8);
  XFree(value);
}

// A plain TEST without the fixture, so it runs even where Xvfb is absent.
TEST(X11WindowOwner, WithoutAConnectionTheOwnerCannotBeSet) {
  EXPECT_EQ(failure_text(set_x11_transient_for(nullptr, 1, 2)), "cannot set the window owner: no X display");
  focus_x11_window(nullptr, 1);        // does nothing, does not crash
  request_x11_dark_frame(nullptr, 1);  // likewise
}

}  // namespace
}  // namespace vp::platform
