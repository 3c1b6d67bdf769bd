#pragma once
// Which connections of the asset server stay open: at most a fixed number at
// once, each with a deadline for what it does now, so idle, slow and
// non-reading peers are closed after a few seconds whatever they send.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vp::web_origin {

struct ConnectionTimeouts {
  // From the connection's start, or the end of its last answer, until a whole
  // request has arrived: an idle keep-alive connection and a peer that
  // trickles its request both run out of it.
  std::chrono::milliseconds request{5000};
  // For the peer to take the whole answer.
  std::chrono::milliseconds answer{10000};
  // After the last answer, for the peer to see it and hang up.
  std::chrono::milliseconds closing{2000};
};

class ConnectionTable {
 public:
  using Id = std::uint64_t;
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class Phase { AwaitingRequest, Answering, Closing };

  ConnectionTable(std::size_t max_connections, ConnectionTimeouts timeouts);

  // When the table is full: the connection to close so a new one fits, the
  // one whose current phase began longest ago.
  std::optional<Id> make_room() const;
  void add(Id id, TimePoint now);  // starts AwaitingRequest
  void enter(Id id, Phase phase, TimePoint now);
  void remove(Id id);

  std::vector<Id> expired(TimePoint now) const;
  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return max_connections_; }

 private:
  struct Entry {
    TimePoint phase_start;
    TimePoint deadline;
  };
  std::chrono::milliseconds timeout_of(Phase phase) const;

  std::size_t max_connections_;
  ConnectionTimeouts timeouts_;
  std::map<Id, Entry> entries_;
};

}  // namespace vp::web_origin
