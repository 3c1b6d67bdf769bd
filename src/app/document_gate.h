#pragma once
// Replies to page calls reach only the document that made the call. A window
// can be sent anywhere (a sign-in redirect, a link), and the host's answer to
// the console must never reach a page that replaced it, nor a newer copy of
// the console whose own calls reuse the same numbers.
//
// Every document names itself with a random token when its bridge starts, and
// every call carries that token. While a navigation may replace the document,
// replies are held; once it is clear which document is shown, they go to it
// or are dropped.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::app {

class DocumentGate {
 public:
  using Delivery = std::function<void()>;

  // The main frame starts loading another document (or the same one again).
  void navigation_started();
  // The main frame's address changed: during a navigation, or to another
  // origin (which a document's own history never does), that is a new
  // document; otherwise the same document moved in its history.
  void url_changed(bool other_origin);
  // The navigation ended; `loaded_a_document` is false when it left the
  // document in place (a download, an empty answer, a cancelled load).
  void navigation_finished(bool loaded_a_document);
  // A document's bridge has started and named itself.
  void document_ready(const std::string& token);

  // A reply to a call of the document `token`: delivered, held or dropped.
  void reply(const std::string& token, Delivery delivery);

  std::size_t held() const { return held_.size(); }

 private:
  bool undecided() const { return navigating_ && !ready_during_navigation_; }
  void settle();

  std::optional<std::string> current_;
  bool navigating_ = false;
  bool replaced_ = false;
  bool ready_during_navigation_ = false;
  std::vector<std::pair<std::string, Delivery>> held_;
};

}  // namespace vp::app
