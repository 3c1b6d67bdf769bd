/*
 * Tests both ends of the HTTP exchange: taking requests out of a growing input buffer and writing
 * answers. take_request has three outcomes: a request, an error with a status, or neither while
 * more bytes are needed. A caller keeps appending to the same buffer and calls again, since a
 * taken request is removed from its front and the bytes of the next one stay.
 */
#include "web_origin/http_request_reader.h"

#include <gtest/gtest.h>

namespace vp::web_origin {
namespace {

// One complete or endless input and the status it is refused with.
struct RefusalCase {
  const char* name;
  std::string input;
  int status;  // 0: taken as a request
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RequestRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RequestRefusals, EachHeadIsTakenOrRefusedWithItsStatus) {
  std::string input = GetParam().input;
  // Works on a copy, because take_request changes its argument and the test parameter is const.
  const HttpReadOutcome outcome = take_request(input);
  if (GetParam().status == 0) {
    // With neither a request nor an error the head was judged unfinished, which the message
    // reports as incomplete.
    ASSERT_TRUE(outcome.request.has_value()) << (outcome.error ? outcome.error->text : "incomplete");
    EXPECT_FALSE(outcome.error.has_value());
  } else {
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->status, GetParam().status) << outcome.error->text;
  }
}

const std::string kHost = "Host: 127.0.0.1:17345\r\n";

// Malformed heads give 400, an unsupported version 505, a chunked body 411, an oversized body 413
// and an oversized head 431. A length of -1 is not a number and gives 400, while one too long for
// 64 bits is still a number and counts as too large. The endless cases have no closing blank line:
// they must be refused while incomplete, or the buffer could grow without end.
INSTANTIATE_TEST_SUITE_P(
    Heads, RequestRefusals,
    ::testing::Values(
        RefusalCase{"plain GET", "GET / HTTP/1.1\r\n" + kHost + "\r\n", 0},
        RefusalCase{"bare line feeds", "GET / HTTP/1.1\n" + std::string("Host: a\n\n"), 0},
        RefusalCase{"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", 0},
        RefusalCase{"absolute-form", "GET http://127.0.0.1:17345/ HTTP/1.1\r\n" + kHost + "\r\n", 0},
        RefusalCase{"small body is read and dropped",
                    "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\n\r\nabc", 0},
        RefusalCase{"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
        RefusalCase{"two Host fields", "GET / HTTP/1.1\r\n" + kHost + kHost + "\r\n", 400},
        RefusalCase{"two spaces in the request line", "GET  / HTTP/1.1\r\n" + kHost + "\r\n", 400},
        RefusalCase{"no version", "GET /\r\n" + kHost + "\r\n", 400},
        RefusalCase{"control byte in the target", "GET /a\x01 HTTP/1.1\r\n" + kHost + "\r\n", 400},
        RefusalCase{"method with a slash", "GE/T / HTTP/1.1\r\n" + kHost + "\r\n", 400},
        RefusalCase{"HTTP/2.0", "GET / HTTP/2.0\r\n" + kHost + "\r\n", 505},
        RefusalCase{"garbage version", "GET / HTXP/1.1\r\n" + kHost + "\r\n", 400},
        RefusalCase{"folded header line", "GET / HTTP/1.1\r\n" + kHost + "X-A: 1\r\n  2\r\n\r\n", 400},
        RefusalCase{"blank before the colon", "GET / HTTP/1.1\r\n" + kHost + "X-A : 1\r\n\r\n", 400},
        RefusalCase{"no colon", "GET / HTTP/1.1\r\n" + kHost + "X-A\r\n\r\n", 400},
        RefusalCase{"control byte in a value", "GET / HTTP/1.1\r\n" + kHost + "X-A: a\x7f\r\n\r\n", 400},
        RefusalCase{"two different lengths",
                    "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        RefusalCase{"length that is no number", "GET / HTTP/1.1\r\n" + kHost + "Content-Length: -1\r\n\r\n",
                    400},
        RefusalCase{"length and chunked at once",
                    "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
                    400},
        RefusalCase{"chunked body", "GET / HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n", 411},
        RefusalCase{"body over the limit", "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 65537\r\n\r\n",
                    413},
        RefusalCase{"length past 64 bits",
                    "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        RefusalCase{"head over the limit, complete",
                    "GET / HTTP/1.1\r\n" + kHost + "X-A: " + std::string(17000, 'a') + "\r\n\r\n", 431},
        RefusalCase{"endless header line", "GET / HTTP/1.1\r\n" + kHost + "X-A: " + std::string(17000, 'a'),
                    431},
        RefusalCase{"endless URL", "GET /" + std::string(17000, 'a'), 431},
        RefusalCase{"endless run of header lines",
                    [] {
                      std::string many = "GET / HTTP/1.1\r\n";
                      while (many.size() < 17000) many += "X-A: 1\r\n";
                      return many;
                    }(),
                    431}));

// The input arrives in three pieces, cut inside a header name and inside the body. Calls on an
// unfinished request must leave the buffer intact, or the appended rest would not fit.
TEST(TakeRequest, WaitsForTheRestAndKeepsWhatFollows) {
  std::string input = "GET /a HTTP/1.1\r\nHost: h\r\nContent-Le";
  EXPECT_FALSE(take_request(input).request.has_value());
  EXPECT_FALSE(take_request(input).error.has_value());
  input += "ngth: 4\r\n\r\nab";
  EXPECT_FALSE(take_request(input).request.has_value()) << "the body is still missing";
  // "cd" completes the four body bytes, and the next request follows without a gap. Taking the
  // first must remove its body as well, or "abcd" would be read as the start of the second.
  input += "cdGET /b HTTP/1.1\r\nHost: h\r\n\r\n";

  const auto first = take_request(input);
  ASSERT_TRUE(first.request.has_value());
  EXPECT_EQ(first.request->target, "/a");
  const auto second = take_request(input);
  ASSERT_TRUE(second.request.has_value());
  EXPECT_EQ(second.request->target, "/b");
  EXPECT_TRUE(input.empty());
}

// HTTP/1.1 keeps the connection unless told to close, and HTTP/1.0 closes unless told to keep it.
// The Connection value is a list compared without regard to case, and close wins over keep-alive.
TEST(TakeRequest, ReadsTheFieldsAndTheConnectionToken) {
  const struct {
    std::string head;
    bool keep_alive;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: h\r\nConnection: Close\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive, close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
  };
  for (const auto& c : cases) {
    std::string input = c.head;
    const auto outcome = take_request(input);
    ASSERT_TRUE(outcome.request.has_value()) << c.head;
    EXPECT_EQ(outcome.request->keep_alive, c.keep_alive) << c.head;
  }

  // An empty line before the request is skipped, header names match in either case, and blanks
  // around a value are trimmed.
  std::string input = "\r\nHEAD /x?y HTTP/1.1\r\nhOsT:   127.0.0.1:1  \r\nUpgrade: websocket\r\n\r\n";
  const auto outcome = take_request(input);
  ASSERT_TRUE(outcome.request.has_value());
  EXPECT_EQ(outcome.request->method, "HEAD");
  EXPECT_EQ(outcome.request->target, "/x?y");
  EXPECT_EQ(outcome.request->host, "127.0.0.1:1");
  EXPECT_EQ(outcome.request->header("upgrade").value_or(""), "websocket");
}

TEST(TakeRequest, AHeadAtTheLimitIsStillRead) {
  const std::string start = "GET / HTTP/1.1\r\nHost: h\r\nX-A: ";
  const HttpReadLimits limits;
  // The 4 leaves room for the two line ends that close the head, so the total is exactly the
  // limit, which still passes.
  std::string input = start + std::string(limits.max_head_bytes - start.size() - 4, 'a') + "\r\n\r\n";
  ASSERT_EQ(input.size(), limits.max_head_bytes);
  EXPECT_TRUE(take_request(input, limits).request.has_value());
}

struct AnswerCase {
  const char* method;
  bool close_after;
  std::string expected;
};

TEST(SerializeAnswer, HeadCarriesTheLengthOfGetWithoutTheBody) {
  // The given length and Connection value are deliberately different from the expected output: the
  // serializer writes its own length, 6 for "body{}", and a Connection field only when closing.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "text/css"}, {"Content-Length", "0"}, {"Connection", "upgrade"}};
  const AnswerCase cases[] = {
      {"GET", false, "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 6\r\n\r\nbody{}"},
      {"HEAD", false, "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 6\r\n\r\n"},
      {"GET", true,
       "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 6\r\nConnection: close\r\n\r\nbody{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialize_answer(c.method, 200, headers, "body{}", c.close_after), c.expected) << c.method;
  }
}

// Compares the whole status line, since the reason phrase is looked up from the status alone.
TEST(SerializeAnswer, RefusalsNameTheirStatus) {
  for (const auto& [status, reason] : std::vector<std::pair<int, std::string>>{
           {413, "Content Too Large"}, {431, "Request Header Fields Too Large"}, {411, "Length Required"}}) {
    const std::string bytes = serialize_answer("GET", status, {}, "", true);
    EXPECT_TRUE(bytes.starts_with("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n")) << bytes;
  }
}

}  // namespace
}  // namespace vp::web_origin
