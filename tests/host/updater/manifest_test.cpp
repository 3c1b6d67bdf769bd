/*
 * Tests the path from an update server's answer to the download entry for this platform. Date
 * texts are parsed on their own first, then whole manifests, and finally an entry is picked from a
 * parsed manifest by a list of platform names. Accepted inputs are checked field by field and
 * refused ones by their full error text, so changing a message means changing these tables too.
 */
#include "updater/date_time.h"
#include "updater/release_manifest.h"

#include <gtest/gtest.h>

namespace vp::updater {
namespace {

// The order is a ranking: the entry of the first name is preferred, and the second serves when the
// first is absent.
const std::vector<std::string> kNames = {"linux-x86_64-run", "linux-x86_64"};

TEST(Rfc3339, ReadsDateTimesWithZonesAndFractions) {
  const struct {
    const char* text;
    int year, month, day, hour, minute, second;
    long nanosecond;
    int offset;
  } cases[] = {
      {"2026-12-16T09:18:35Z", 2026, 12, 16, 9, 18, 35, 0, 0},
      {"2026-12-16t09:18:35z", 2026, 12, 16, 9, 18, 35, 0, 0},
      {"2026-12-16 09:18:35+01:30", 2026, 12, 16, 9, 18, 35, 0, 90},
      {"2026-12-16T09:18:35.123-05:00", 2026, 12, 16, 9, 18, 35, 123000000, -300},
      {"2024-02-29T23:59:60Z", 2024, 2, 29, 23, 59, 60, 0, 0},
  };
  for (const auto& c : cases) {
    const auto dt = parse_rfc3339(c.text);
    ASSERT_TRUE(dt.ok()) << c.text << ": " << dt.error();
    const auto& v = dt.value();
    // Putting the fields into one vector lets a single comparison cover them all, and a failure
    // prints the complete date next to the expected one.
    EXPECT_EQ((std::vector<long>{v.year, v.month, v.day, v.hour, v.minute, v.second, v.nanosecond,
                                 v.offset_minutes}),
              (std::vector<long>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanosecond, c.offset}))
        << c.text;
  }
}

// Positions count from 0. A number out of range is reported where its field starts: month 13 in
// "2026-13-01" is at 5. A wrong character is reported where it stands: in "+0100" the sign is at
// 19, so the colon is missed at 22. Day 29 is refused for February 2025, which is not a leap year.
TEST(Rfc3339, SaysWhatIsWrong) {
  const struct {
    const char* text;
    const char* complaint;
  } cases[] = {
      {"", "empty date-time text"},
      {"yesterday", "expected a digit of the year at position 0, found 'y'"},
      {"2026-13-01T00:00:00Z", "invalid month 13 at position 5"},
      {"2025-02-29T00:00:00Z", "invalid day 29 at position 8"},
      {"2026-12-16", "premature end of input, expected 'T' and a time"},
      {"2026-12-16T24:00:00Z", "invalid hour 24 at position 11"},
      {"2026-12-16T09:18:35", "premature end of input, expected 'Z' or a UTC offset"},
      {"2026-12-16T09:18:35.Z", "expected a digit of the fraction at position 20, found 'Z'"},
      {"2026-12-16T09:18:35+0100", "expected ':' in the UTC offset at position 22, found '0'"},
      {"2026-12-16T09:18:35Zjunk", "trailing input at position 20"},
      {"2026/12/16T09:18:35Z", "expected '-' after the year at position 4, found '/'"},
  };
  for (const auto& c : cases) {
    const auto dt = parse_rfc3339(c.text);
    ASSERT_FALSE(dt.ok()) << c.text;
    EXPECT_EQ(dt.error(), c.complaint) << c.text;
  }
}

TEST(ReleaseManifest, ReadsVersionNotesAndDate) {
  const auto m = parse_release_manifest(
      R"({"version":"5.9.0-rc.1","notes":"fixes","pub_date":"2026-12-01T10:00:00Z","url":"u","signature":"s"})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m.value().version_text, "5.9.0-rc.1");
  // The pre-release part is split at its dots and kept as text, so "rc.1" becomes "rc" and "1",
  // not the number 1.
  EXPECT_EQ(m.value().version.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(m.value().notes, "fixes");
  ASSERT_TRUE(m.value().pub_date);
  EXPECT_EQ(m.value().pub_date->day, 1);

  // A null for notes or pub_date counts as absent, so the manifest is still accepted and both
  // fields stay empty.
  const auto bare = parse_release_manifest(R"({"version":"5.9.0","notes":null,"pub_date":null})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_FALSE(bare.value().notes);
  EXPECT_FALSE(bare.value().pub_date);
}

// Text that is not JSON, cut-off JSON and a JSON array all end in the same general message. Once
// an object has been read, the message names the field and tells a missing one from one of the
// wrong type. Version and date errors also append the complaint of their own parser, as with month
// 13 at position 5.
TEST(ReleaseManifest, RefusesUnreadableManifestsWithTheirTexts) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"", "Could not fetch a valid release JSON from the remote"},
      {"<html>", "Could not fetch a valid release JSON from the remote"},
      {"[1,2]", "Could not fetch a valid release JSON from the remote"},
      {R"({"version":"5.9.0")", "Could not fetch a valid release JSON from the remote"},
      {R"({"url":"u"})", "the `version` field was not set on the updater response"},
      {R"({"version":590})", "the `version` field of the updater response is not a text"},
      {R"({"version":"5.9"})",
       "the `version` field of the updater response is not a semantic version: expected three numbers "
       "major.minor.patch, the patch number is missing"},
      {R"({"version":"5.9.0","notes":3})", "the `notes` field of the updater response is not a text"},
      {R"({"version":"5.9.0","pub_date":"2026-13-01T00:00:00Z"})",
       "the `pub_date` field of the updater response is not a valid date-time: invalid month 13 at position "
       "5"},
      {R"({"version":"5.9.0","pub_date":"soon"})",
       "the `pub_date` field of the updater response is not a valid date-time: expected a digit of the year "
       "at "
       "position 0, found 's'"},
  };
  for (const auto& c : cases) {
    const auto m = parse_release_manifest(c.body);
    ASSERT_FALSE(m.ok()) << c.body;
    EXPECT_EQ(m.error(), c.error) << c.body;
  }
}

// With both names present, "typed" wins although "linux-x86_64" is written first in the JSON,
// because the order of kNames decides. The top-level url is used only when there is no `platforms`
// object.
TEST(PlatformEntry, FirstNameFoundWinsElseTheTopLevel) {
  const struct {
    const char* body;
    const char* url;
  } cases[] = {
      {R"({"version":"1.0.0","url":"top","signature":"s"})", "top"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"plain","signature":"s"}}})", "plain"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"plain","signature":"s"},
          "linux-x86_64-run":{"url":"typed","signature":"s"}}})",
       "typed"},
      // "platforms" present: the top level is not looked at.
      {R"({"version":"1.0.0","url":"top","signature":"s",
          "platforms":{"linux-x86_64":{"url":"plain","signature":"s"}}})",
       "plain"},
  };
  for (const auto& c : cases) {
    const auto m = parse_release_manifest(c.body);
    ASSERT_TRUE(m.ok()) << m.error();
    const auto entry = select_platform_entry(m.value(), kNames);
    ASSERT_TRUE(entry.ok()) << c.body << ": " << entry.error();
    EXPECT_EQ(entry.value().url, c.url);
    EXPECT_EQ(entry.value().signature, "s");
  }
}

// Each of these manifests parses without error; the fault surfaces only when an entry is selected.
// A null signature counts as not set, whereas a url of 7 is reported as not a text. The wording
// for an unknown platform depends on how many names were asked for, which is why the rows bring
// their own list.
TEST(PlatformEntry, MissingEntriesAndFieldsAreNamed) {
  const struct {
    const char* body;
    std::vector<std::string> names;
    const char* error;
  } cases[] = {
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", kNames,
       "none of the platforms \"linux-x86_64-run\", \"linux-x86_64\" was found in the response's `platforms` "
       "object"},
      {R"({"version":"1.0.0","platforms":{}})",
       {"linux-x86_64"},
       "the platform \"linux-x86_64\" was not found in the response's `platforms` object"},
      {R"({"version":"1.0.0","platforms":[]})", kNames,
       "the `platforms` field of the updater response is not an object"},
      {R"({"version":"1.0.0","signature":"s"})", kNames,
       "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"u"})", kNames,
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"u","signature":null})", kNames,
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", kNames,
       "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":7,"signature":"s"}}})", kNames,
       "the `url` field of the updater response is not a text"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"u"}})", kNames,
       "Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    const auto m = parse_release_manifest(c.body);
    // A failure here would mean that parsing had begun to check platform entries, a job these
    // cases expect of the selection step.
    ASSERT_TRUE(m.ok()) << m.error();
    const auto entry = select_platform_entry(m.value(), c.names);
    ASSERT_FALSE(entry.ok()) << c.body;
    EXPECT_EQ(entry.error(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace vp::updater
