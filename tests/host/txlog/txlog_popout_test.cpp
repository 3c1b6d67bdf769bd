/*
 * Tests the commands that show and hide the TX log window, with a fake app handle in place of the
 * real windows. Each table row sets which windows are open and which request fails, then compares
 * both the answer and the exact list of requests made. A separate test runs two shows in a row on
 * one handle, so that the second depends on the window the first created.
 */
#include "txlog/txlog_popout.h"

#include "fake_app_handle.h"
#include "result_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vp::txlog {
namespace {

using Requests = std::vector<std::string>;
using vp::testing::failure_text;

TEST(TxlogWindowSpec, IsTheOwnedPopoutPage) {
  const WindowSpec spec = txlog_window_spec();
  EXPECT_EQ(spec.label, "txlog-popout");
  EXPECT_EQ(spec.page, "index.html?popout=txlog");
  EXPECT_EQ(spec.title, "TX Log");
  EXPECT_EQ(spec.width, 360);
  EXPECT_EQ(spec.height, 700);
  EXPECT_TRUE(spec.center);
  EXPECT_EQ(spec.owner_label, "main");
}

// ---- show_txlog_popout

struct ShowCase {
  const char* name;
  std::set<std::string> open;
  std::optional<std::string> create_error;
  std::optional<std::string> focus_error;
  std::optional<std::string> expected;
  Requests requests;
};

// The popout is what decides first: if it is open it is focused, even when there is no main
// window. Only when a new window is needed does a missing main matter, and then the call fails
// before any creation is requested. Errors from the framework must come back word for word.
const ShowCase kShowCases[] = {
    {"creates_when_closed", {"main"}, {}, {}, {}, {"create txlog-popout"}},
    {"focuses_when_open", {"main", "txlog-popout"}, {}, {}, {}, {"focus txlog-popout"}},
    {"focus_failure_is_the_framework_text",
     {"main", "txlog-popout"},
     {},
     "focus refused",
     "focus refused",
     {"focus txlog-popout"}},
    {"no_main_window", {}, {}, {}, "main window not found", {}},
    {"open_popout_without_main_only_focuses", {"txlog-popout"}, {}, {}, {}, {"focus txlog-popout"}},
    {"creation_failure_is_the_framework_text",
     {"main"},
     "owner window `main` not found",
     {},
     "owner window `main` not found",
     {"create txlog-popout"}},
};

class ShowTxlog : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowTxlog, AnswersAndAsksTheFramework) {
  const ShowCase& c = GetParam();
  testing::FakeAppHandle app;
  app.open = c.open;
  app.create_error = c.create_error;
  app.focus_error = c.focus_error;
  EXPECT_EQ(failure_text(show_txlog_popout(app)), c.expected);
  // Comparing the whole list also catches surplus requests, such as a focus after a creation or a
  // creation after a refused focus.
  EXPECT_EQ(app.requests, c.requests);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowTxlog, ::testing::ValuesIn(kShowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The creation adds the label to the fake's set, and this is what sends the second call down the
// focus path. One entry in `created` confirms that no second window was requested.
TEST(ShowTxlog, SecondCallFocusesTheWindowTheFirstCreated) {
  testing::FakeAppHandle app;
  app.open = {"main"};
  EXPECT_EQ(failure_text(show_txlog_popout(app)), std::nullopt);
  EXPECT_EQ(failure_text(show_txlog_popout(app)), std::nullopt);
  EXPECT_EQ(app.requests, (Requests{"create txlog-popout", "focus txlog-popout"}));
  ASSERT_EQ(app.created.size(), 1u);
  EXPECT_EQ(app.created[0].owner_label, "main");
}

// ---- hide_txlog_popout

struct HideCase {
  const char* name;
  std::set<std::string> open;
  std::optional<std::string> close_error;
  bool close_also_removes;
  std::optional<std::string> expected;
  Requests requests;
};

// Hiding a window that is not open succeeds without a request. The last two rows both let the
// close fail and differ in what remains: if the window is still open the error is returned, but if
// it has gone the goal is reached and the call succeeds.
const HideCase kHideCases[] = {
    {"closes_the_open_window", {"main", "txlog-popout"}, {}, false, {}, {"close txlog-popout"}},
    {"nothing_open_is_fine", {"main"}, {}, false, {}, {}},
    {"no_windows_at_all", {}, {}, false, {}, {}},
    {"request_failure_is_the_framework_text",
     {"main", "txlog-popout"},
     "close refused",
     false,
     "close refused",
     {"close txlog-popout"}},
    {"closed_meanwhile_is_not_a_failure",
     {"main", "txlog-popout"},
     "window not found: txlog-popout",
     true,
     {},
     {"close txlog-popout"}},
};

class HideTxlog : public ::testing::TestWithParam<HideCase> {};

TEST_P(HideTxlog, AnswersAndAsksTheFramework) {
  const HideCase& c = GetParam();
  testing::FakeAppHandle app;
  app.open = c.open;
  app.close_error = c.close_error;
  // Must be set along with close_error, because the fake consults it only when a close fails.
  app.close_also_removes = c.close_also_removes;
  EXPECT_EQ(failure_text(hide_txlog_popout(app)), c.expected);
  EXPECT_EQ(app.requests, c.requests);
}

INSTANTIATE_TEST_SUITE_P(Cases, HideTxlog, ::testing::ValuesIn(kHideCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vp::txlog
