/*
 * Checks the validation behind the property pages: location, name, schedule, archive, presentation
 * and user id. A check returns no value when the input is accepted, or the message to show. Some
 * checks also rewrite their input, so the tests compare both the message and what is left in the
 * record. Where several things are wrong at once, the expected message fixes the order in which
 * they are tested.
 */
#include "model/property_checks.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

constexpr const char* kRequired = "Channel Location is required.";
constexpr const char* kHttpOnly = "Channel Location must begin with 'http://'.";
constexpr const char* kFormat = "Incorrect Channel Location format.";

TEST(PropertyChecks, LocationNormalisation) {
  struct Case {
    std::string typed;
    std::string expected;  // the new location, or the message
  };
  // An "http" scheme keeps its typed case, but "https" is written in lower case. A double slash
  // after the host is refused unless it comes in the query. A fragment is cut out and a query
  // behind it kept, but "#sec.html" stays because its "." comes after the "#".
  const Case cases[] = {
      {"www.example.com", "http://www.example.com/"},
      {"HTTP://Example.COM/Index.html", "HTTP://Example.COM/Index.html"},
      {"hTtP://example.com", "hTtP://example.com/"},
      {"  http:// www.exa mple.com /a b.html ", "http://www.example.com/ab.html"},
      {"http://example.com/a\r\nX-Injected: 1", "http://example.com/aX-Injected:1"},
      {"//example.com/x", "http://example.com/x"},
      {"", kRequired},
      {"   ", kRequired},
      {"///", kRequired},
      {"https://example.com", "https://example.com/"},
      {"HTTPS://Example.COM/Index.html", "https://Example.COM/Index.html"},
      {"hTtPs://example.com/a#b", "https://example.com/a"},
      {"https://", kFormat},
      {"httpss://example.com/", kHttpOnly},
      {"shttp://example.com/", kHttpOnly},
      {"ftp://example.com/file", kHttpOnly},
      {"file:///etc/passwd", kHttpOnly},
      {"c:\\pages\\index.htm", kHttpOnly},
      {"C:/pages/index.htm", kHttpOnly},
      {"http:x//y", kHttpOnly},
      {"http://", kFormat},
      {"http://example.com//index.html", kFormat},
      {"http://example.com/a//b?c", kFormat},
      {"http://example.com/cgi?url=http://other.org/",
       "http://example.com/cgi?url=http://other.org/"},
      {"http://example.com/page.html#top", "http://example.com/page.html"},
      {"http://example.com/dir/#sec.html", "http://example.com/dir/#sec.html"},  // "." after "#"
      {"http://example.com/dir/page#part", "http://example.com/dir/page"},
      {"http://example.com/page#frag?x=1", "http://example.com/page?x=1"},
      {"http://example.com/p.htm?q=1#f", "http://example.com/p.htm?q=1"},  // query before "#"
      {"http://example.com/dir/", "http://example.com/dir/"},
      {"example.com?x=1", "http://example.com?x=1/"},
  };
  for (const auto& c : cases) {
    NormalisedLocation result = NormaliseChannelLocation(c.typed);
    EXPECT_EQ(result.message ? *result.message : result.location, c.expected) << c.typed;
    if (result.message) {
      // A refused location comes back exactly as typed, blanks included, so the user's text is not
      // lost.
      EXPECT_EQ(result.location, c.typed);
    }
  }
}

// The name is trimmed before it is cut: 104 typed characters become 100, then 79. With
// channel_mode false the location is neither checked nor changed, so even an ftp address passes.
TEST(PropertyChecks, GeneralPageTrimsAndCutsTheName) {
  ProfileValues subject{};
  subject.Name = "  " + std::string(100, 'n') + "  ";
  subject.Location = "ftp://ignored for a Subject";
  EXPECT_EQ(CheckGeneralPage(subject, /*channel_mode=*/false), std::nullopt);
  EXPECT_EQ(subject.Name, std::string(79, 'n'));
  EXPECT_EQ(subject.Location, "ftp://ignored for a Subject");

  std::string accented;
  // Each character here takes two bytes in UTF-8. The limit counts characters, so 200 bytes are
  // cut to 79 * 2 = 158 and no character is split.
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(CheckItemName(accented), std::nullopt);
  EXPECT_EQ(accented.size(), 158u);  // 79 whole characters

  // Trimming comes before the test for an empty name, so blanks and tabs alone are refused.
  std::string blank = " \t ";
  EXPECT_EQ(CheckItemName(blank), "Subject Name is required.");

  ProfileValues channel{};
  channel.Name = " News ";
  channel.Location = "news.example.org";
  EXPECT_EQ(CheckGeneralPage(channel, /*channel_mode=*/true), std::nullopt);
  EXPECT_EQ(channel.Name, "News");
  EXPECT_EQ(channel.Location, "http://news.example.org/");

  channel.Location = "ftp://news.example.org/";
  EXPECT_EQ(CheckGeneralPage(channel, true), kHttpOnly);
  EXPECT_EQ(channel.Location, "ftp://news.example.org/");  // left as typed
}

// Times are compared as hour * 100 + minute, and the start must be strictly before the end: 859 <
// 900 passes, 830 against 830 does not. The checks apply when the record is scheduled and repeats,
// and the range matters only with UseWindow set.
TEST(PropertyChecks, SchedulePage) {
  struct Case {
    int scheduled, repeat_mode, use_window;
    int from_hour, from_minute, to_hour, to_minute, every_hours, every_minutes;
    std::string expected;
  };
  const std::string kRange = "The 'From/To' time range is incorrect.";
  const std::string kZero = "The 'Every' time cannot be set to 0:00.";
  const Case cases[] = {
      {1, 1, 1, 8, 0, 17, 0, 1, 30, ""},
      {1, 1, 1, 17, 0, 8, 0, 1, 30, kRange},
      {1, 1, 1, 8, 30, 8, 30, 1, 0, kRange},  // an empty window
      {1, 1, 1, 8, 59, 9, 0, 1, 0, ""},       // 859 before 900
      {1, 1, 0, 17, 0, 8, 0, 1, 0, ""},       // window not ticked
      {1, 1, 0, 8, 0, 17, 0, 0, 0, kZero},
      {1, 1, 1, 17, 0, 8, 0, 0, 0, kRange},  // the range is checked first
      {1, 1, 0, 8, 0, 17, 0, 0, 15, ""},
      {1, 0, 1, 17, 0, 8, 0, 0, 0, ""},  // once a day: no checks
      {0, 1, 1, 17, 0, 8, 0, 0, 0, ""},  // not scheduled
  };
  for (const auto& c : cases) {
    ProfileValues v{};
    v.Scheduled = c.scheduled;
    v.RepeatMode = c.repeat_mode;
    v.UseWindow = c.use_window;
    v.FromHour = c.from_hour;
    v.FromMinute = c.from_minute;
    v.ToHour = c.to_hour;
    v.ToMinute = c.to_minute;
    v.EveryHours = c.every_hours;
    v.EveryMinutes = c.every_minutes;
    auto message = CheckSchedulePage(v);
    // An accepted page returns no value, which the table writes as an empty string.
    EXPECT_EQ(message.value_or(""), c.expected)
        << c.from_hour << ":" << c.from_minute << "-" << c.to_hour << ":" << c.to_minute
        << " every " << c.every_hours << ":" << c.every_minutes;
  }
}

// One record is reused throughout, so each step depends on the values set before it.
TEST(PropertyChecks, ArchivePresentationAndUserIdPages) {
  ProfileValues v{};
  v.KeepVersions = 3;
  // The tag is compared as a number with KeepVersions: "03" equals the limit of 3 and passes, "04"
  // exceeds it, and an empty tag means there is nothing to compare.
  v.LastVersionTag = "03";
  EXPECT_EQ(CheckArchivePage(v), std::nullopt);
  v.LastVersionTag = "";
  EXPECT_EQ(CheckArchivePage(v), std::nullopt);
  v.LastVersionTag = "04";
  EXPECT_EQ(CheckArchivePage(v),
            "Maximum number of instances cannot be less than the current number of older "
            "versions (04).");

  v.NewEmphasis = 1;
  v.DeletedStrikeout = 1;
  EXPECT_EQ(CheckPresentationPage(v), std::nullopt);
  // The new-text and deleted-text styles each need at least one choice. Here the strike-out is
  // still set, so the message concerns the new text; below, the background satisfies that side and
  // the deleted text is left with none.
  v.NewEmphasis = 0;
  EXPECT_EQ(CheckPresentationPage(v), "Please select at least one of: Border, Color or Emphasize.");
  v.NewBackground = 1;
  v.DeletedStrikeout = 0;
  EXPECT_EQ(CheckPresentationPage(v),
            "Please select at least one of: Border, Color or Strike-out.");

  v.UserId = "";
  v.Password = "";
  EXPECT_EQ(CheckUserIdPage(v, ""), std::nullopt);
  // Both faults are present now, no user id and a mistyped password. The mismatch is reported
  // first, and the comparison is case-sensitive.
  v.Password = "secret";
  EXPECT_EQ(CheckUserIdPage(v, "secreT"),
            "Password verification failed. Please re-enter the password.");
  EXPECT_EQ(CheckUserIdPage(v, "secret"), "Please enter the User ID.");
  v.UserId = "ann";
  EXPECT_EQ(CheckUserIdPage(v, "secret"), std::nullopt);
}

}  // namespace
}  // namespace tl
