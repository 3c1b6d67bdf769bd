#include "web_origin/request_guard.h"

#include "brotli_fixture.h"

#include <gtest/gtest.h>

namespace vp::web_origin {
namespace {

// The table rows and the origin strings below spell this value out again, so a new port has to be
// changed there too.
constexpr std::string_view kAuthority = "127.0.0.1:17345";

struct GuardCase {
  std::string_view method;
  std::string_view host;
  int status;  // 0: served
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GuardCase.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.method << " Host: " << c.host; }

class RequestGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RequestGuardTest, ServesOnlyOwnHostWithGetOrHead) {
  const auto& c = GetParam();
  const auto refusal = refuse_foreign_request(c.method, c.host, kAuthority);
  // An empty optional means the request may be served and is mapped to 0, so one comparison covers
  // both outcomes.
  EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.method << " " << c.host;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestGuardTest,
    ::testing::Values(GuardCase{"GET", "127.0.0.1:17345", 0}, GuardCase{"HEAD", "127.0.0.1:17345", 0},
                      GuardCase{"POST", "127.0.0.1:17345", 405}, GuardCase{"OPTIONS", "127.0.0.1:17345", 405},
                      GuardCase{"get", "127.0.0.1:17345", 405},
                      // DNS rebinding: another name that resolves to 127.0.0.1
                      GuardCase{"GET", "rebind.example:17345", 403}, GuardCase{"GET", "localhost:17345", 403},
                      GuardCase{"GET", "127.0.0.1", 403}, GuardCase{"GET", "127.0.0.1:17346", 403},
                      GuardCase{"GET", "127.0.0.1:173450", 403}, GuardCase{"GET", "", 403}));

TEST(RequestGuard, MethodRefusalNamesTheAllowedMethods) {
  const auto refusal = refuse_foreign_request("PUT", kAuthority, kAuthority);
  // Stops the test here, since the next line dereferences the optional.
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->header("Allow").value_or(""), "GET, HEAD");
}

struct LocalAnswerCase {
  std::string_view method;
  std::string_view host;
  std::string_view target;
  int status;
  std::string_view body;
};

void PrintTo(const LocalAnswerCase& c, std::ostream* os) {
  *os << c.method << " " << c.target << " Host: " << c.host;
}

class LocalAnswerTest : public ::testing::TestWithParam<LocalAnswerCase> {};

TEST_P(LocalAnswerTest, RefusesForeignRequestsAndServesOwnOnes) {
  // Static, so the table is built for the first case and shared by the later ones in the same
  // process.
  static const testing::FixtureTable fixture(
      std::map<std::string, std::string>{{"/index.html", "<p>entry</p>"}, {"/app.css", "body{}"}});
  const auto& c = GetParam();
  const auto response = answer_local_request(fixture.table(), {c.method, c.host, c.target},
                                             "http://127.0.0.1:17345", "default-src 'self'");
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.body, c.body);
}

// A query does not affect the lookup: /?popout=txlog yields the same body as /index.html, and so
// does an absolute target without a path. User info before the host makes the authority differ and
// gives 403, while https or a target that is neither a path nor an http URL gives 400.
INSTANTIATE_TEST_SUITE_P(
    Requests, LocalAnswerTest,
    ::testing::Values(
        LocalAnswerCase{"GET", "127.0.0.1:17345", "/app.css", 200, "body{}"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "/?popout=txlog", 200, "<p>entry</p>"},
        // HEAD is answered as GET; the server leaves the body out but keeps its length.
        LocalAnswerCase{"HEAD", "127.0.0.1:17345", "/app.css", 200, "body{}"},
        LocalAnswerCase{"POST", "127.0.0.1:17345", "/app.css", 405, "method not allowed"},
        LocalAnswerCase{"GET", "rebind.example:17345", "/app.css", 403, "unknown host"},
        // Absolute-form: the request line's own authority decides, not the Host.
        LocalAnswerCase{"GET", "rebind.example:17345", "http://127.0.0.1:17345/app.css", 200, "body{}"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "HTTP://127.0.0.1:17345/app.css", 200, "body{}"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "http://127.0.0.1:17345", 200, "<p>entry</p>"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "http://127.0.0.1:17345?popout=txlog", 200, "<p>entry</p>"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "http://evil.example/app.css", 403, "unknown host"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "http://127.0.0.1:17346/app.css", 403, "unknown host"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "http://user@127.0.0.1:17345/app.css", 403, "unknown host"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "https://127.0.0.1:17345/app.css", 400,
                        "bad request target"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "*", 400, "bad request target"},
        LocalAnswerCase{"GET", "127.0.0.1:17345", "127.0.0.1:17345", 400, "bad request target"}));

TEST(LocalAnswer, HeadKeepsTheHeadersOfGet) {
  testing::FixtureTable fixture(std::map<std::string, std::string>{{"/index.html", "<p>entry</p>"}});
  const auto head = answer_local_request(fixture.table(), {"HEAD", kAuthority, "/"}, "http://127.0.0.1:17345",
                                         "default-src 'self'");
  const auto get = answer_local_request(fixture.table(), {"GET", kAuthority, "/"}, "http://127.0.0.1:17345",
                                        "default-src 'self'");
  // Compares the whole header set, so a header added for one method only fails. The next check
  // makes sure that the two sets are not merely both empty.
  EXPECT_EQ(head.headers, get.headers);
  EXPECT_EQ(head.header("Access-Control-Allow-Origin").value_or(""), "http://127.0.0.1:17345");
}

}  // namespace
}  // namespace vp::web_origin
