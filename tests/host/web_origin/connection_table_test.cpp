/*
 * Checks the bookkeeping of open connections: a deadline per phase, and which connection gives way
 * when the table is full. The table receives the time as an argument and reads no clock here, so
 * the tests step through exact moments without waiting.
 */
#include "web_origin/connection_table.h"

#include <gtest/gtest.h>

namespace vp::web_origin {
namespace {

using namespace std::chrono_literals;
using Phase = ConnectionTable::Phase;

const ConnectionTable::TimePoint t0{};
const ConnectionTimeouts kTimeouts{5000ms, 10000ms, 2000ms};

// The deadline counts from entering the phase and is inclusive: entered at 1 s with a limit of
// 5000 ms, a connection is open at 5999 ms and expired at 6000 ms.
TEST(ConnectionTable, EachPhaseHasItsOwnDeadline) {
  const struct {
    const char* name;
    Phase phase;  // entered at t0 + 1 s
    std::chrono::milliseconds still_open;
    std::chrono::milliseconds closed;
  } cases[] = {
      {"awaiting a request", Phase::AwaitingRequest, 5999ms, 6000ms},
      {"answering", Phase::Answering, 10999ms, 11000ms},
      {"closing", Phase::Closing, 2999ms, 3000ms},
  };
  for (const auto& c : cases) {
    ConnectionTable table(8, kTimeouts);
    table.add(1, t0);
    table.enter(1, c.phase, t0 + 1s);
    EXPECT_TRUE(table.expired(t0 + c.still_open).empty()) << c.name;
    EXPECT_EQ(table.expired(t0 + c.closed), std::vector<ConnectionTable::Id>{1}) << c.name;
  }
}

TEST(ConnectionTable, TricklingBytesDoesNotPutTheDeadlineOff) {
  // Only a whole request moves a connection on; reads in between change nothing.
  ConnectionTable table(8, kTimeouts);
  table.add(7, t0);
  EXPECT_EQ(table.expired(t0 + 5s), std::vector<ConnectionTable::Id>{7});
}

TEST(ConnectionTable, AFullTableGivesUpTheLongestWaiting) {
  ConnectionTable table(3, kTimeouts);
  EXPECT_FALSE(table.make_room().has_value());
  table.add(1, t0);
  table.add(2, t0 + 1s);
  table.add(3, t0 + 2s);
  table.enter(1, Phase::Answering, t0 + 3s);  // busy again: no longer the oldest
  // Connection 2 has waited since 1 s, and 1 was renewed at 3 s. make_room only names the
  // candidate; the caller removes it.
  ASSERT_EQ(table.make_room(), std::optional<ConnectionTable::Id>(2));
  table.remove(2);
  EXPECT_FALSE(table.make_room().has_value());
  table.add(4, t0 + 4s);
  EXPECT_EQ(table.make_room(), std::optional<ConnectionTable::Id>(3));
  EXPECT_EQ(table.size(), 3u);
}

TEST(ConnectionTable, RemovedConnectionsNeverExpire) {
  ConnectionTable table(2, kTimeouts);
  table.add(1, t0);
  table.remove(1);
  // Must be ignored, not bring the entry back.
  table.enter(1, Phase::Answering, t0);  // a late event for a closed connection
  EXPECT_TRUE(table.expired(t0 + 1h).empty());
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace vp::web_origin
