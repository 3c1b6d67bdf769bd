/*
 * Keeps a phase start and a deadline per connection id. It closes nothing and reads no clock:
 * callers pass the time, close what make_room or expired names, and call remove.
 */
#include "web_origin/connection_table.h"

namespace vp::web_origin {

// A limit of 0 becomes 1; otherwise make_room would dereference the end of an empty map.
ConnectionTable::ConnectionTable(std::size_t max_connections, ConnectionTimeouts timeouts)
    : max_connections_(max_connections == 0 ? 1 : max_connections), timeouts_(timeouts) {}

std::optional<ConnectionTable::Id> ConnectionTable::make_room() const {
  if (entries_.size() < max_connections_) return std::nullopt;
  auto oldest = entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // The strict comparison lets the lowest id win a tie.
    if (it->second.phase_start < oldest->second.phase_start) oldest = it;
  }
  return oldest->first;
}

void ConnectionTable::add(Id id, TimePoint now) { entries_[id] = Entry{now, now + timeouts_.request}; }

void ConnectionTable::enter(Id id, Phase phase, TimePoint now) {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  // Both times restart with each phase, so entering one also makes the connection the newest for
  // make_room.
  found->second = Entry{now, now + timeout_of(phase)};
}

void ConnectionTable::remove(Id id) { entries_.erase(id); }

std::vector<ConnectionTable::Id> ConnectionTable::expired(TimePoint now) const {
  std::vector<Id> out;
  for (const auto& [id, entry] : entries_) {
    if (entry.deadline <= now) out.push_back(id);
  }
  return out;
}

std::chrono::milliseconds ConnectionTable::timeout_of(Phase phase) const {
  switch (phase) {
    case Phase::AwaitingRequest: return timeouts_.request;
    case Phase::Answering: return timeouts_.answer;
    case Phase::Closing: return timeouts_.closing;
  }
  return timeouts_.request;
}

}  // namespace vp::web_origin
