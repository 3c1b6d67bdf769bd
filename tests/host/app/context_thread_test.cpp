/*
 * Checks how the context is made on its own thread, what the generated context contains, and how
 * browser switches are merged. The thread tests separate two kinds of failure: a thread that
 * cannot start gives an error result, while a body that throws gives a successful result with no
 * context inside. The remaining tests pin fixed values, so a deliberate change to the
 * configuration has to be repeated here.
 */
#include "app/context_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

namespace vp::app {
namespace {

// The body measures its own thread and writes to locals captured by reference; they are read after
// the call has returned the context that the body made.
TEST(ContextThread, RunsTheBodyOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  const auto result = create_context_on_own_thread([&] {
    pthread_attr_t attr;
    // Fills attr with the running thread's actual attributes, which may own memory, hence the
    // destroy below.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    char buffer[32] = {};
    // Linux limits a thread name to 16 bytes with its terminator; "create-context" takes 15, so it
    // is not cut short.
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    GeneratedContext context;
    context.product_name = "made";
    return context;
  });
  ASSERT_TRUE(result.ok()) << result.error();
  // The outer result and the inner optional are checked in turn, since the next line dereferences
  // both.
  ASSERT_TRUE(result.value());
  EXPECT_EQ(result.value()->product_name, "made");
  EXPECT_EQ(stack, 8u * 1024u * 1024u);
  EXPECT_EQ(name, "create-context");
}

TEST(ContextThread, AFailingBodyYieldsNoContext) {
  const auto result =
      create_context_on_own_thread([]() -> GeneratedContext { throw std::runtime_error("broken"); });
  // The exception must not leave the thread or count as a start failure; its only trace in the
  // result is the empty optional.
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result.value());
}

TEST(ContextThread, AThreadThatCannotStartSaysWhy) {
  // A stack below the system minimum is refused before the thread exists.
  const auto result = create_context_on_own_thread([] { return GeneratedContext{}; }, 1);
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().empty());
}

TEST(GeneratedContext, HoldsTheMainWindowAndTheAssets) {
  const config::EmbeddedAssetTable table{};
  const GeneratedContext context = create_generated_context(table);
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowSpec& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Vellicor Panel");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1200, 800));
  EXPECT_EQ(std::pair(main.min_width, main.min_height), std::pair(800, 600));
  EXPECT_EQ(context.browser_args,
            "--use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required "
            "--force-dark-mode");
  EXPECT_EQ(context.background_rgb, 0x1a1a1au);
  EXPECT_EQ(context.window_class, "VellicorPanel");
  // rfind with position 0 can match only at the start, so this is a prefix test. The prefix ends
  // in a blank, so a further source must follow 'self' even with an empty table.
  EXPECT_EQ(context.content_security_policy.rfind("default-src 'self'; script-src 'self' ", 0), 0u);
  EXPECT_EQ(context.tray_tooltip, "Vellicor Panel");
  EXPECT_FALSE(context.tray_icon.empty());
  EXPECT_EQ(context.window_icons.size(), 7u);
}

TEST(GeneratedContext, InjectsTheModulesScriptsInOrder) {
  const GeneratedContext context = create_generated_context({});
  // Stops the test before the loop below could index past the end.
  ASSERT_EQ(context.page_scripts.size(), 5u);
  // Opener API, link hook, process control, store, updater: each adds its own member.
  const char* members[] = {"host.opener", "__VELLICOR_LINK_HOOK__", "host.process", "host.store",
                           "host.updater"};
  for (std::size_t i = 0; i < 5; ++i) {
    // Looks for the member at its own index, so a script that moved is noticed, and the index is
    // printed on failure.
    EXPECT_NE(context.page_scripts[i].find(members[i]), std::string::npos) << i;
  }
}

struct FlagsCase {
  const char* inherited;
  const char* expected;
};

// Blank inherited switches must add nothing, not even a trailing space.
TEST(ChromiumFlags, TheConfiguredSwitchesComeFirstAndInheritedOnesStay) {
  const std::string configured = "--use-fake-ui-for-media-stream --force-dark-mode";
  const FlagsCase cases[] = {
      {"", "--use-fake-ui-for-media-stream --force-dark-mode"},
      {"   ", "--use-fake-ui-for-media-stream --force-dark-mode"},
      {"--use-fake-device-for-media-stream",
       "--use-fake-ui-for-media-stream --force-dark-mode --use-fake-device-for-media-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(chromium_flags(configured, c.inherited), c.expected) << c.inherited;
}

}  // namespace
}  // namespace vp::app
