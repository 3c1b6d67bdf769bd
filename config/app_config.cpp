/*
 * Holds the application's settings as one compile-time constant and hands out a reference to it.
 * The record only views its strings and arrays, which have static storage, so the views stay valid
 * for the whole run. The updater part can also be turned into JSON, from whichever UpdaterConfig
 * the caller passes and not just the built-in one.
 */
#include "app_config.h"

namespace vp::config {
namespace {

constexpr std::string_view kProductName = "Vellicor Panel";

constexpr std::string_view kBrowserArgs =
    "--use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required --force-dark-mode";

// The pieces join into one string, so the "; " at the end of a piece matters: without it the next
// directive's name would be read as one more source of the directive before. script-src has no
// 'unsafe-inline', so an inline script needs its hash in the header that is sent.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; connect-src 'self' http: https: ws: wss:; "
    "img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:";

// Never contacted: the update check derives its URL from the saved endpoint.
constexpr std::string_view kUpdaterEndpoints[] = {"https://127.0.0.1/radio/dispatch/update.json"};

// The project's own update-signing key; the secret half is kept off the repository.
constexpr std::string_view kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkY1RTc2Q0U2OEE1MDMyNQpSV1FsQTZWb3puWmV2NXBWelVNdE5B"
    "RU5tTHhHdTJQSFRhQnFXQlJUKy95YWFnOHQ3UC9taDBXZQo=";

constexpr std::string_view kBundleIcons[] = {
    "icons/32x32.png", "icons/64x64.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.icns", "icons/icon.ico",  "icons/icon.png",
};

// Designated initialisers must follow the order of the members in the header. Members left out,
// such as resizable or decorated, keep the defaults given there. The version is written twice, as
// text in product and as numbers in package, and both must change together.
constexpr AppConfig kAppConfig{
    .product =
        {
            .product_name = kProductName,
            .version = "5.8.0",
            .identifier = "app.vellicor.panel",
            .front_end_dist = "../dist",
        },
    .package =
        {
            .name = kProductName,
            .version = {.major = 5, .minor = 8, .patch = 0, .pre_release = {}, .build_metadata = {}},
            .authors = "Quorvane Studios",
            .description = kProductName,
            .package_name = "vellicor-panel",
        },
    .main_window =
        {
            .label = "main",
            .url = "index.html",
            .title = kProductName,
            .width = 1200,
            .height = 800,
            .min_width = 800,
            .min_height = 600,
            .center = true,
            .theme = WindowTheme::Dark,
            .background_color = {.red = 26, .green = 26, .blue = 26, .alpha = 255},
            .drag_drop_enabled = false,
            .window_classname = "VellicorPanel",
            .additional_browser_args = kBrowserArgs,
            .use_https_scheme = false,
        },
    .security =
        {
            .content_security_policy = kContentSecurityPolicy,
            .add_script_hashes_to_policy = true,
            .freeze_prototype = false,
        },
    .tray =
        {
            .icon_path = "icons/32x32.png",
            .tooltip = kProductName,
            .id = "main",
            .has_menu = false,
            .icon_as_template = false,
        },
    .updater =
        {
            .dangerous_insecure_transport_protocol = true,
            .endpoints = kUpdaterEndpoints,
            .pubkey = kUpdaterPubkey,
            .windows_install_mode = "passive",
            .max_package_bytes = 512ull * 1024 * 1024,
        },
    .inject_global_api = true,
    .bundle_icons = kBundleIcons,
};

}  // namespace

const AppConfig& app_config() { return kAppConfig; }

// max_package_bytes is not part of the JSON; code that needs the limit has to read it from
// UpdaterConfig.
nlohmann::json updater_settings_json(const UpdaterConfig& updater) {
  // Created as an array so that an empty endpoint list gives [] and not null.
  nlohmann::json endpoints = nlohmann::json::array();
  for (std::string_view url : updater.endpoints) endpoints.push_back(std::string(url));
  // The double braces after "windows" make an object with one entry; a single pair of braces would
  // give an array of two strings.
  return {
      {"dangerousInsecureTransportProtocol", updater.dangerous_insecure_transport_protocol},
      {"endpoints", endpoints},
      {"pubkey", std::string(updater.pubkey)},
      {"windows", {{"installMode", std::string(updater.windows_install_mode)}}},
  };
}

}  // namespace vp::config
