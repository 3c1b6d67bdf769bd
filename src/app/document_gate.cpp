#include "app/document_gate.h"

namespace vp::app {

void DocumentGate::navigation_started() { navigating_ = true; }

void DocumentGate::url_changed(bool other_origin) {
  if (!navigating_) {
    // A commit the load reports missed (one navigation cut short by another).
    if (other_origin) current_.reset();
    return;
  }
  replaced_ = true;
  // The new document may have named itself first; its name stays.
  if (!ready_during_navigation_) current_.reset();
}

void DocumentGate::navigation_finished(bool loaded_a_document) {
  if (!navigating_) return;
  if ((loaded_a_document || replaced_) && !ready_during_navigation_) current_.reset();
  navigating_ = false;
  replaced_ = false;
  ready_during_navigation_ = false;
  settle();
}

void DocumentGate::document_ready(const std::string& token) {
  current_ = token;
  if (navigating_) ready_during_navigation_ = true;
  settle();
}

void DocumentGate::reply(const std::string& token, Delivery delivery) {
  if (undecided()) {
    held_.emplace_back(token, std::move(delivery));
    return;
  }
  if (current_ == token) delivery();
}

void DocumentGate::settle() {
  if (undecided()) return;
  auto held = std::move(held_);
  held_.clear();
  for (auto& [token, delivery] : held) {
    if (current_ == token) delivery();
  }
}

}  // namespace vp::app
