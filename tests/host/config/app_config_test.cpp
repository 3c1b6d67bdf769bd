/*
 * Checks the values built into the program for agreement with each other and with the formats
 * their readers expect: version numbers, security policy, window sizes, updater key and settings,
 * icons and injected scripts. Several checks fix exact lengths or lists, so a deliberate change to
 * such a value has to be made here as well.
 */
#include "app_config.h"
#include "app_icons.h"
#include "page_scripts.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace vp::config {
namespace {

std::string from_base64(std::string_view text) {
  // Four characters decode to at most three bytes, so a buffer as long as the text is large
  // enough. With no characters to ignore and no end pointer given, the decoder fails on anything
  // it cannot read to the end.
  std::vector<unsigned char> bytes(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return "<not base64>";
  }
  return {reinterpret_cast<const char*>(bytes.data()), length};
}

TEST(AppConfig, VersionAgreesWithTheBuildAndThePackage) {
  const auto& config = app_config();
  EXPECT_EQ(config.product.version, VP_PROJECT_VERSION);
  const auto& v = config.package.version;
  EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch),
            config.product.version);
  // The text compared above leaves these two parts out, so they have to be checked on their own.
  EXPECT_TRUE(v.pre_release.empty());
  EXPECT_TRUE(v.build_metadata.empty());
}

TEST(AppConfig, PolicyIsTheFullTwoHundredTwentyOneCharacterText) {
  const auto policy = app_config().security.content_security_policy;
  EXPECT_EQ(policy.size(), 221u);
  EXPECT_NE(policy.find("script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval';"), std::string_view::npos);
  EXPECT_NE(policy.find("font-src 'self' data:"), std::string_view::npos);
  // In the img-src text, blob: begins at offset 21. Since find returns the first match, equality
  // means that no earlier directive ends in blob:.
  EXPECT_EQ(policy.find("blob:;"),
            policy.find("img-src 'self' data: blob:;") + 21);  // no blob: in script-src
}

TEST(AppConfig, WindowIsNoSmallerThanItsMinimum) {
  const auto& window = app_config().main_window;
  EXPECT_GE(window.width, window.min_width);
  EXPECT_GE(window.height, window.min_height);
  EXPECT_EQ(window.title, app_config().product.product_name);
  EXPECT_EQ(app_config().tray.tooltip, app_config().product.product_name);
}

TEST(AppConfig, PubkeyWrapsATwoLineMinisignPublicKeyFile) {
  const auto pubkey = app_config().updater.pubkey;
  ASSERT_EQ(pubkey.size(), 152u);
  const std::string file = from_base64(pubkey);
  ASSERT_TRUE(file.starts_with("untrusted comment: ")) << file;
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  ASSERT_TRUE(file.ends_with("\n"));
  // Takes what lies between the first newline and the final one: for "ab\ncd\n" the count is 6 - 2
  // - 2 = 2, giving cd.
  const std::string key_line = file.substr(newline + 1, file.size() - newline - 2);
  EXPECT_EQ(key_line.find('\n'), std::string::npos) << "exactly two lines";
  const std::string key = from_base64(key_line);
  // 2 bytes of algorithm, 8 of key id and 32 of key.
  ASSERT_EQ(key.size(), 42u) << "algorithm, key id and Ed25519 public key";
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppConfig, UpdaterSettingsAsTheUpdaterReadsThem) {
  const auto settings = updater_settings_json(app_config().updater);
  EXPECT_EQ(settings.at("dangerousInsecureTransportProtocol"), true);
  ASSERT_EQ(settings.at("endpoints").size(), 1u);
  const std::string endpoint = settings.at("endpoints").at(0);
  // The prefix has 18 characters and the suffix 27, sharing one slash: 18 + 27 - 1 = 44, so the
  // three checks together fix the whole text.
  EXPECT_EQ(endpoint.size(), 44u);
  EXPECT_TRUE(endpoint.starts_with("https://127.0.0.1/"));
  EXPECT_TRUE(endpoint.ends_with("/radio/dispatch/update.json"));
  EXPECT_EQ(settings.at("pubkey"), std::string(app_config().updater.pubkey));
  EXPECT_EQ(settings.at("windows").at("installMode"), "passive");
}

TEST(AppIcons, EveryEmbeddedIconIsAPngOfItsSize) {
  const auto icons = app_icons();
  std::vector<int> sizes;
  for (const auto& icon : icons) {
    sizes.push_back(icon.size);
    ASSERT_GE(icon.png.size(), 24u);
    const std::string_view bytes(reinterpret_cast<const char*>(icon.png.data()), icon.png.size());
    EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n")) << icon.size;
    // PNG stores numbers with the high byte first: 0, 0, 1, 0 is 256. The width sits at 16, after
    // the 8-byte signature and the chunk's length and type.
    const auto be32 = [&](std::size_t at) {
      return (icon.png[at] << 24) | (icon.png[at + 1] << 16) | (icon.png[at + 2] << 8) | icon.png[at + 3];
    };
    EXPECT_EQ(be32(16), icon.size) << "IHDR width";
    EXPECT_EQ(be32(20), icon.size) << "IHDR height";
    EXPECT_EQ(icon.png[25], 6) << "RGBA colour type";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
  // Compares addresses, so the window icon must be the embedded 32-pixel entry itself, not a copy.
  EXPECT_EQ(window_icon_png().data(), icons[2].png.data());
}

TEST(PageScripts, InjectedInOrderAndEachGuardedByTheBridge) {
  std::vector<std::string_view> names;
  for (const auto& script : injected_page_scripts()) {
    names.push_back(script.name);
    EXPECT_NE(script.source.find("window.__VELLICOR__"), std::string_view::npos) << script.name;
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"opener_api.js", "link_hook.js", "process_api.js",
                                                  "store_api.js", "updater_api.js"}));
  // The fallback turns a missing script into a failed search instead of an exception.
  EXPECT_NE(page_script("link_hook.js").value_or("").find("plugin:opener|open_url"), std::string_view::npos);
  EXPECT_FALSE(page_script("missing.js").has_value());
}

}  // namespace
}  // namespace vp::config
