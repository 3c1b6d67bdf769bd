#pragma once
// RFC 3339 date-times ("2026-12-16T09:00:00Z", "2026-12-16T10:00:00.5+01:00"),
// the form of the manifest's "pub_date".
#include "common/result.h"

#include <string_view>

namespace vp::updater {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  long nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
};

// Fails with what is wrong and where, for example
// "invalid month 13 at position 5".
Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace vp::updater
