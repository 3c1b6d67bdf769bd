#pragma once
// Where host logic sends events for every page of every window. The
// application layer implements it; tests replace it with a recorder.
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vp {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Hands the event to all pages without waiting for them; fails when it
  // could not be handed on.
  virtual Result<void> emit_to_all(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace vp
