#pragma once
// Where host logic sends events for every page of every window. The
// application layer implements it; tests replace it with a recorder.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vp {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Hands the event to all pages without waiting for them; the text of the
  // failure when it could not be handed on.
  virtual std::optional<std::string> emit_to_all(const std::string& event,
                                                 const nlohmann::json& payload) = 0;
};

}  // namespace vp
