#include "app/context_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

namespace vp::app {
namespace {

TEST(ContextThread, RunsTheBodyOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  const auto result = create_context_on_own_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    GeneratedContext context;
    context.product_name = "made";
    return context;
  });
  ASSERT_TRUE(result.context);
  EXPECT_EQ(result.context->product_name, "made");
  EXPECT_TRUE(result.start_error.empty());
  EXPECT_EQ(stack, 8u * 1024u * 1024u);
  EXPECT_EQ(name, "create-context");
}

TEST(ContextThread, AFailingBodyYieldsNoContext) {
  const auto result = create_context_on_own_thread(
      []() -> GeneratedContext { throw std::runtime_error("broken"); });
  EXPECT_FALSE(result.context);
  EXPECT_TRUE(result.start_error.empty());
}

TEST(ContextThread, AThreadThatCannotStartSaysWhy) {
  // A stack below the system minimum is refused before the thread exists.
  const auto result = create_context_on_own_thread([] { return GeneratedContext{}; }, 1);
  EXPECT_FALSE(result.context);
  EXPECT_FALSE(result.start_error.empty());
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
}

}  // namespace
}  // namespace vp::app
