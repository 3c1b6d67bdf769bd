/*
 * Wraps each page call in a one-shot reply and passes it, with the caller's identity and a
 * context, to the command dispatcher. The result becomes text where the command answers, and a
 * task posted through the app handle delivers it to the bridge later. The reply shares ownership
 * of the handle but holds the bridge weakly, so a slow command can outlive its page.
 */
#include "app/page_call_router.h"

#include "app/app_handle_impl.h"
#include "app/application.h"
#include "app/host_bridge.h"
#include "commands/command_dispatch.h"

#include <QPointer>

#include <atomic>

namespace vp::app {
namespace {

// Answers one page call exactly once, on the main thread, if the document
// that made it is still there.
class BridgeReply : public commands::CommandReply {
 public:
  BridgeReply(std::shared_ptr<AppHandleImpl> handle, QPointer<HostBridge> bridge, std::string document,
              int call_id)
      : handle_(std::move(handle)),
        bridge_(std::move(bridge)),
        document_(std::move(document)),
        call_id_(call_id) {}

  void resolve(nlohmann::ordered_json result) override {
    // Invalid UTF-8 is replaced, since dump would otherwise throw on it.
    send(true, result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  void reject(std::string error_text) override {
    send(false, nlohmann::json(error_text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

 private:
  void send(bool ok, std::string text) {
    // The exchange is atomic: when two answers race, the first passes and the second returns here
    // without posting.
    if (answered_.exchange(true)) return;
    handle_->post(
        [bridge = bridge_, document = document_, id = call_id_, ok, text = std::move(text)](Application&) {
          // Checked when the task runs, not when it is posted: the bridge can be destroyed in
          // between, and QPointer then reads null.
          if (bridge) bridge->answer(document, id, ok, text);
        });
  }

  std::shared_ptr<AppHandleImpl> handle_;
  QPointer<HostBridge> bridge_;
  std::string document_;
  int call_id_;
  std::atomic<bool> answered_{false};
};

}  // namespace

void route_page_call(Application& app, HostBridge& bridge, const std::string& document, int call_id,
                     const std::string& command, const std::string& args_json) {
  auto reply =
      std::make_shared<BridgeReply>(app.handle_impl(), QPointer<HostBridge>(&bridge), document, call_id);
  const commands::PageCaller caller{bridge.window_label().toStdString(), bridge.page_origin(),
                                    app.local_origin()};
  const PageCallContext context{&app, &bridge, app.host_services()};
  commands::answer_page_call(app.page_commands(), caller, commands::CommandCall{command, args_json, reply},
                             context);
}

}  // namespace vp::app
