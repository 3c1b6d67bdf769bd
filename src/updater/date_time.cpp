/*
 * Reads a date-time strictly from left to right: a cursor over the text hands out digits and fixed
 * characters, and the parser checks each number's range as soon as it is read. The first problem
 * ends the parse; mismatches and range errors name the position, counted from 0. The result keeps
 * the time as written next to its offset, so nothing is converted to UTC.
 */
#include "updater/date_time.h"

#include <string>

namespace vp::updater {
namespace {

// Cursor over the caller's text, which must outlive it since only a view is kept. The position
// moves only past accepted characters, so after a mismatch it stands on the offending one.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::size_t position() const { return pos_; }
  bool at_end() const { return pos_ == text_.size(); }
  // '\0' at the end lets callers compare against a wanted character without a bounds check first.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  // Exactly `count` digits; fails naming the field.
  Result<int> digits(int count, const char* field) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end()) return Failure(std::string("premature end of input in the ") + field);
      const char c = text_[pos_];
      if (c < '0' || c > '9') return Failure(expected("a digit of the " + std::string(field)));
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }

  // The character `c`; fails naming what was expected.
  Result<void> literal(char c, const char* what) {
    if (at_end()) return Failure(std::string("premature end of input, expected ") + what);
    if (text_[pos_] != c) return Failure(expected(what));
    ++pos_;
    return {};
  }

  // Quotes the character at the cursor, so callers must have ruled out the end of the text first.
  std::string expected(const std::string& what) const {
    return "expected " + what + " at position " + std::to_string(pos_) + ", found '" +
           std::string(1, text_[pos_]) + "'";
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// 1900 is not a leap year, 2000 and 2024 are.
bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; the parser checks that beforehand.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

std::string out_of_range(const char* field, int value, std::size_t position) {
  return std::string("invalid ") + field + " " + std::to_string(value) + " at position " +
         std::to_string(position);
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  if (text.empty()) return Failure("empty date-time text");
  Reader in(text);
  DateTime dt;

  // The start is noted before reading, so that a range error points at the field's first digit and
  // not behind it.
  auto field = [&](int count, const char* name, int& out, int min, int max) -> Result<void> {
    const std::size_t at = in.position();
    auto v = in.digits(count, name);
    if (!v.ok()) return Failure(v.error());
    if (v.value() < min || v.value() > max) return Failure(out_of_range(name, v.value(), at));
    out = v.value();
    return {};
  };

  if (auto read = field(4, "year", dt.year, 0, 9999); !read) return Failure(read.error());
  if (auto read = in.literal('-', "'-' after the year"); !read) return Failure(read.error());
  if (auto read = field(2, "month", dt.month, 1, 12); !read) return Failure(read.error());
  if (auto read = in.literal('-', "'-' after the month"); !read) return Failure(read.error());
  const std::size_t day_at = in.position();
  if (auto read = field(2, "day", dt.day, 1, 31); !read) return Failure(read.error());
  // The 1 to 31 check cannot see the month: "2026-02-30" passes it and fails here with "invalid
  // day 30 at position 8".
  if (dt.day > days_in_month(dt.year, dt.month)) return Failure(out_of_range("day", dt.day, day_at));

  // RFC 3339 allows a space in place of 'T'.
  if (in.at_end()) return Failure("premature end of input, expected 'T' and a time");
  if (const char c = in.peek(); c != 'T' && c != 't' && c != ' ') {
    return Failure(in.expected("'T' between date and time"));
  }
  (void)in.literal(in.peek(), "'T'");

  if (auto read = field(2, "hour", dt.hour, 0, 23); !read) return Failure(read.error());
  if (auto read = in.literal(':', "':' after the hour"); !read) return Failure(read.error());
  if (auto read = field(2, "minute", dt.minute, 0, 59); !read) return Failure(read.error());
  if (auto read = in.literal(':', "':' after the minute"); !read) return Failure(read.error());
  if (auto read = field(2, "second", dt.second, 0, 60); !read)
    return Failure(read.error());  // 60: leap second

  if (in.peek() == '.') {
    (void)in.literal('.', "'.'");
    int count = 0;
    // Weight of the first fraction digit in nanoseconds: ".5" gives 5 * 100000000 = 500000000, and
    // a ninth digit counts 1.
    long scale = 100000000;
    while (in.peek() >= '0' && in.peek() <= '9') {
      // Digits past the ninth are consumed but dropped, so the value is truncated, not rounded.
      if (count < 9) dt.nanosecond += (in.peek() - '0') * scale;
      scale /= 10;
      ++count;
      (void)in.literal(in.peek(), "a digit");
    }
    if (count == 0) {
      if (in.at_end()) return Failure("premature end of input, expected a digit of the fraction");
      return Failure(in.expected("a digit of the fraction"));
    }
  }

  if (in.at_end()) return Failure("premature end of input, expected 'Z' or a UTC offset");
  const char zone = in.peek();
  if (zone == 'Z' || zone == 'z') {
    (void)in.literal(zone, "'Z'");
  } else if (zone == '+' || zone == '-') {
    (void)in.literal(zone, "a sign");
    int hours = 0, minutes = 0;
    if (auto read = field(2, "offset hour", hours, 0, 23); !read) return Failure(read.error());
    if (auto read = in.literal(':', "':' in the UTC offset"); !read) return Failure(read.error());
    if (auto read = field(2, "offset minute", minutes, 0, 59); !read) return Failure(read.error());
    // The sign covers the minutes too: "-05:30" gives -(5 * 60 + 30) = -330.
    dt.offset_minutes = (zone == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return Failure(in.expected("'Z' or a UTC offset"));
  }
  if (!in.at_end()) return Failure("trailing input at position " + std::to_string(in.position()));
  return dt;
}

}  // namespace vp::updater
