/*
 * Checks the profile reader and writer against a byte layout spelled out by hand. Layout() is the
 * table behind the fixtures: BuildRecord turns it into the bytes of one record for a given seed,
 * Profile puts a count in front of such records, and ExpectRecord compares a record that was read
 * with the values of the same seed. The tests feed whole, altered or cut bytes to ReadProfile,
 * look at the records and the error, and in many cases expect WriteProfile to give the same bytes
 * back. Positions count from 1, while the vectors are indexed from 0.
 */
#include "model/profile_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tl {
namespace {

// Protects with a named key; a value marked for another key cannot be opened,
// like a profile copied from another user.
class FakeSecretBox : public SecretBox {
 public:
  explicit FakeSecretBox(std::string key = "mine") : key_(std::move(key)) {}
  std::string Protect(std::string_view clear) const override {
    if (clear.empty()) return {};
    // With the key "mine", "ab" becomes "TLP1$mine:bc": the shift by one makes stored text differ
    // from clear text, so a missed Protect or Reveal shows.
    std::string stored = "TLP1$" + key_ + ":";
    for (char c : clear) stored.push_back(static_cast<char>(c + 1));
    return stored;
  }
  std::optional<std::string> Reveal(std::string_view stored) const override {
    // The order of the checks matters: text without the tag counts as clear text and is returned
    // as it is, while tagged text with another key gives nullopt.
    if (!stored.starts_with("TLP1$")) return std::string(stored);
    stored.remove_prefix(5);
    // The colon belongs to the comparison, so a key that merely begins with this one does not
    // match.
    if (!stored.starts_with(key_ + ":")) return std::nullopt;
    stored.remove_prefix(key_.size() + 1);
    std::string clear;
    for (char c : stored) clear.push_back(static_cast<char>(c - 1));
    return clear;
  }

 private:
  std::string key_;
};

// The record layout, written out from the format table independently of the
// reader and writer: type ('i' int32, 't' time, 's' string), the field, and
// for spare values (no field) the filler.
struct LayoutValue {
  // Both 'i' and 't' take four bytes in the fixtures; the letter 's' alone selects the
  // length-prefixed form.
  char type;
  const char* field;
  std::string filler;
};

const std::vector<LayoutValue>& Layout() {
  // Built on the first call and shared from then on, so references into the table stay valid for
  // the whole run.
  static const std::vector<LayoutValue> layout = [] {
    std::vector<LayoutValue> v = {
        {'i', "Id"},
        {'i', "ParentId"},
        {'s', "SubjectDir"},
        {'s', "ChannelDir"},
        {'s', "VersionTag"},
        {'s', "SourceExt"},
        {'s', "FileExt"},
        {'s', "LastVersionTag"},
        {'i', "UpdateState"},
        {'i', "NotifyPending"},  // 10
        {'i', "Kind"},
        {'s', "CheckStamp"},
        {'s', "RecordVersion"},
        {'t', "LastMonitoredTime"},
        {'i', "LockDelete"},
        {'i', "LockModify"},
        {'i', "Visible"},
        {'s', "Name"},
        {'s', "Location"},
        {'s', "Description"},  // 20
        {'i', "FollowLinks"},
        {'i', "LinkDepth"},
        {'i', "FollowExternalLinks"},
        {'i', "ScheduleNewPages"},
        {'i', "UpdateOnStartup"},
        {'i', "Scheduled"},
        {'i', "OnSunday"},
        {'i', "OnMonday"},
        {'i', "OnTuesday"},
        {'i', "OnWednesday"},  // 30
        {'i', "OnThursday"},
        {'i', "OnFriday"},
        {'i', "OnSaturday"},
        {'i', "RepeatMode"},
        {'i', "DailyHour"},
        {'i', "DailyMinute"},
        {'i', "EveryHours"},
        {'i', "EveryMinutes"},
        {'i', "UseWindow"},
        {'i', "FromHour"},  // 40
        {'i', "FromMinute"},
        {'i', "ToHour"},
        {'i', "ToMinute"},
        {'i', "KeepVersions"},
        {'i', "AlwaysRetrieve"},
        {'i', "ChangeThreshold"},
        {'s', "Keywords"},
        {'i', "ChangeInText"},
        {'i', "ChangeInLinks"},
        {'i', "ChangeInImages"},  // 50
        {'i', "SearchText"},
        {'i', "SearchLinks"},
        {'i', "SearchImages"},
        {'i', "SearchTitle"},
        {'i', "SearchComments"},
        {'i', "SearchOther"},
        {'i', "ExcludeMatching"},
        {'i', "GroupChanges"},
        {'i', "NewBorder"},
        {'i', "NewBackground"},  // 60
        {'i', "NotifyOnScreen"},
        {'i', "NotifyEmail"},
        {'i', "NotifyPager"},
        {'s', "UserId"},
        {'s', "Password"},
        {'t', "CreatedTime"},
        {'i', "SuccessCount"},
        {'i', "FailureCount"},
        {'i', "ConsecutiveFailures"},
        {'t', "LastChangeTime"},  // 70
        {'i', "RelevantCount"},
        {'s', "LastError"},
        {'i', "SuccessSinceChange"},
        {'i', "FailureSinceChange"},
    };
    // Twelve one-letter strings, "a" to "l", fill positions 75 to 86. The order of these push_back
    // calls is the layout itself, so a line moved here shifts the position of what follows.
    for (char letter = 'a'; letter <= 'l'; ++letter) v.push_back({'s', nullptr, {letter}});
    v.push_back({'i', "UnseenChildren"});   // 87
    v.push_back({'i', "CommandFileHeld"});  // 88, a spare value before
    v.push_back({'i', "RenderPage"});       // 89, likewise
    for (int i = 90; i <= 98; ++i) v.push_back({'i', nullptr, "0"});
    for (const char* field : {"NewEmphasis", "DeletedBorder", "DeletedBackground",
                              "DeletedStrikeout", "PromptForLogin", "InChannelGuide", "PageFound"})
      v.push_back({'i', field});  // 99-105
    for (int i = 106; i <= 110; ++i) v.push_back({'i', nullptr, "1"});
    for (int i = 111; i <= 122; ++i) v.push_back({'t', nullptr, "0"});
    v.push_back({'i', "ProduceInReceiver"});
    v.push_back({'i', "ProduceSaved"});
    for (int i = 125; i <= 134; ++i) v.push_back({'i', nullptr, "0"});
    return v;
  }();
  return layout;
}

// Low byte first, whatever the byte order of the machine: 0x1234 becomes 34 12.
std::string Le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
// The low half goes first, so 0x12345 becomes 45 23 01 00.
std::string Le32(std::uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }
// Covers only the one-byte length prefix. A length of 255 would collide with the byte FF that
// opens the longer forms, so longer texts need their prefix written out by the test.
std::string ShortString(const std::string& text) {
  EXPECT_LT(text.size(), 255u);
  return static_cast<char>(text.size()) + text;
}

const FakeSecretBox kBox;
const FakeSecretBox kOtherUsersBox("theirs");

// Distinct values at every position, so a value read into the wrong field or
// written in the wrong order shows.
std::string NumberAt(int seed, int position) { return std::to_string(seed * 1000 + position); }
// The position must be that of a stored field. A spare value has a null field, which cannot be
// turned into the string_view compared here, so callers check the field first.
std::string TextAt(int seed, int position) {
  if (Layout()[position - 1].field == std::string_view("Password"))
    return "secret" + std::to_string(seed);
  return "r" + std::to_string(seed) + "v" + std::to_string(position);
}

struct RecordFixture {
  std::string bytes;
  std::vector<std::size_t> offsets;  // offsets[p - 1]: where value p starts
};

// One record as the file holds it; `raw` replaces the encoded bytes of the
// given positions.
RecordFixture BuildRecord(int seed, const std::map<int, std::string>& raw = {}) {
  RecordFixture fixture;
  for (int position = 1; position <= kRecordValueCount; ++position) {
    // Noted before the value is appended, so the offsets also hold when a replacement in `raw` is
    // longer or shorter than the usual value.
    fixture.offsets.push_back(fixture.bytes.size());
    const LayoutValue& value = Layout()[position - 1];
    // A replacement goes in untouched, length prefix included, which lets a test place a prefix
    // that ShortString cannot produce.
    if (auto it = raw.find(position); it != raw.end()) {
      fixture.bytes += it->second;
    } else if (value.type == 's') {
      std::string text = value.field ? TextAt(seed, position) : value.filler;
      // The fixture holds the protected form while ExpectRecord expects the clear one: for seed 1
      // the file has "TLP1$mine:tfdsfu2" and the record "secret1".
      if (value.field && value.field == std::string_view("Password")) text = kBox.Protect(text);
      fixture.bytes += ShortString(text);
    } else {
      // Numbers and times are encoded alike; a spare value takes its filler's digits instead of a
      // number made from the seed.
      fixture.bytes += Le32(value.field ? seed * 1000 + position : std::stoi(value.filler));
    }
  }
  return fixture;
}

// The result counts from 1, as in "Id" at 1, "Location" at 19 and "Password" at 65. A misspelt
// name fails the test and gives 0, which is no position.
int PositionOf(std::string_view field) {
  for (std::size_t i = 0; i < Layout().size(); ++i)
    if (Layout()[i].field && Layout()[i].field == field) return static_cast<int>(i) + 1;
  ADD_FAILURE() << field;
  return 0;
}

// Checks every stored field of `record` against the fixture values for
// positions below `read_up_to`, and empty/zero beyond.
void ExpectRecord(const CProfile& record, int seed, int read_up_to = kRecordValueCount + 1) {
  for (int position = 1; position <= kRecordValueCount; ++position) {
    const LayoutValue& value = Layout()[position - 1];
    if (!value.field) continue;
    std::string expected;
    // The limit is the first value that was not read whole: with 65, positions 1 to 64 must hold
    // the seed's values and the password and what follows must be empty. The default lies one past
    // the last position, so the whole record is compared.
    if (position < read_up_to)
      expected = value.type == 's' ? TextAt(seed, position) : NumberAt(seed, position);
    else
      expected = value.type == 's' ? "" : "0";
    EXPECT_EQ(record.GetFieldText(value.field), expected)
        << "record " << seed << ", value " << position << " " << value.field;
  }
}

// The count is given apart from the records so that a test can make the two disagree. It is the
// two-byte form; tests of the long form build their header by hand.
std::string Profile(const std::vector<std::string>& records, std::uint16_t count) {
  std::string bytes = Le16(count);
  for (const auto& record : records) bytes += record;
  return bytes;
}

TEST(ProfileFile, LayoutTableOfTheTestCoversEveryStoredField) {
  // Stops at once on a wrong size, since a missing or extra entry would shift the positions after
  // it.
  ASSERT_EQ(Layout().size(), static_cast<std::size_t>(kRecordValueCount));
  std::set<std::string> in_layout;
  for (const auto& value : Layout()) {
    if (value.field) {
      // insert reports false for a name already present, which catches a field listed at two
      // positions.
      EXPECT_TRUE(in_layout.insert(value.field).second) << value.field;
    }
  }
  // Works in both directions: a stored field must be in the table, and a field that is not stored
  // must be absent from it.
  for (const FieldInfo& field : AllFields())
    EXPECT_EQ(in_layout.count(std::string(field.name)), field.stored ? 1u : 0u) << field.name;
}

TEST(ProfileFile, ReadsEveryValueInLayoutOrderAndWritesTheFileBackByteForByte) {
  // Two records with different seeds show whether the second starts exactly where the first one
  // ended.
  const std::string file = Profile({BuildRecord(1).bytes, BuildRecord(2).bytes}, 2);
  ProfileReadResult read = ReadProfile(file, kBox);
  EXPECT_EQ(read.error, "");
  EXPECT_TRUE(read.unrevealed_passwords.empty());
  ASSERT_EQ(read.records.size(), 2u);
  ExpectRecord(*read.records[0], 1);
  ExpectRecord(*read.records[1], 2);
  EXPECT_EQ(read.records[0]->GetScheduleMark(), 0);  // run-time fields are not stored
  for (const auto& record : read.records)            // the stop check's copy is read in too
    EXPECT_EQ(record->PollUpdateState(), record->GetUpdateState());
  EXPECT_EQ(WriteProfile(read.records, kBox), file);
}

TEST(ProfileFile, EmptyInputIsAnEmptyTableAndAnEmptyTableIsACountOfZero) {
  // No bytes at all is a valid empty table, unlike a single byte, which is a count cut in half and
  // gives an error.
  ProfileReadResult read = ReadProfile("", kBox);
  EXPECT_EQ(read.error, "");
  EXPECT_TRUE(read.records.empty());
  EXPECT_EQ(WriteProfile({}, kBox), std::string(2, '\0'));
  EXPECT_EQ(ReadProfile(std::string(2, '\0'), kBox).error, "");
}

TEST(ProfileFile, SpareValuesHoldingOtherDataAreWrittenAsFillers) {
  std::map<int, std::string> junk;
  for (int position = 1; position <= kRecordValueCount; ++position) {
    const LayoutValue& value = Layout()[position - 1];
    if (value.field) continue;
    // The junk strings are longer than the one-letter fillers, so the reader has to skip a spare
    // string by its own length prefix to stay in step with the values behind it.
    junk[position] = value.type == 's' ? ShortString("other data " + std::to_string(position))
                                       : Le32(0x7700 + position);
  }
  ProfileReadResult read = ReadProfile(Profile({BuildRecord(3, junk).bytes}, 1), kBox);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), 1u);
  ExpectRecord(*read.records[0], 3);
  // The expected bytes come from the same seed without the junk: nothing read from a spare value
  // may reach the written file.
  EXPECT_EQ(WriteProfile(read.records, kBox), Profile({BuildRecord(3).bytes}, 1));
}

TEST(ProfileFile, PasswordIsKeptProtectedOnDisk) {
  const int slot = PositionOf("Password");
  // Each case follows one password from the file into memory and back: its stored form, the text
  // the record should hold, and the form a save should write.
  struct Case {
    std::string on_disk, in_memory, written;
    bool unrevealed;
  } cases[] = {
      {"", "", "", false},
      {"hunter2", "hunter2", kBox.Protect("hunter2"), false},  // clear text of an earlier version
      {kBox.Protect("hunter2"), "hunter2", kBox.Protect("hunter2"), false},
      // Another user's key: kept exactly as stored, never lost nor wrapped twice.
      {kOtherUsersBox.Protect("pw"), kOtherUsersBox.Protect("pw"), kOtherUsersBox.Protect("pw"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_disk);
    ProfileReadResult read =
        ReadProfile(Profile({BuildRecord(4, {{slot, ShortString(c.on_disk)}}).bytes}, 1), kBox);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0]->GetPassword(), c.in_memory);
    // Records with an unopened password are reported by Id, and seed 4 puts 4 * 1000 + 1 = 4001
    // into the Id.
    EXPECT_EQ(read.unrevealed_passwords,
              c.unrevealed ? std::vector<int>{4000 + 1} : std::vector<int>{});
    EXPECT_EQ(WriteProfile(read.records, kBox),
              Profile({BuildRecord(4, {{slot, ShortString(c.written)}}).bytes}, 1));
  }
}

TEST(ProfileFile, RenderPageLivesInASpareValueThatOlderVersionsWroteAsZero) {
  // A record as an earlier version wrote it: the value is still the filler.
  const int slot = PositionOf("RenderPage");
  // Without the replacement, seed 6 would put 6089 into this value; the zero stands for a file
  // written before the field had a meaning.
  const std::string older = Profile({BuildRecord(6, {{slot, Le32(0)}}).bytes}, 1);
  ProfileReadResult read = ReadProfile(older, kBox);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0]->GetRenderPage(), 0);
  EXPECT_EQ(WriteProfile(read.records, kBox), older);

  // Ticking the option changes that one value and nothing else, so an
  // earlier reader, which skips it, reads the same record as before.
  read.records[0]->SetRenderPage(1);
  const std::string written = WriteProfile(read.records, kBox);
  EXPECT_EQ(written, Profile({BuildRecord(6, {{slot, Le32(1)}}).bytes}, 1));
  ProfileReadResult again = ReadProfile(written, kBox);
  ASSERT_EQ(again.records.size(), 1u);
  EXPECT_EQ(again.records[0]->GetRenderPage(), 1);
}

TEST(ProfileFile, SubjectDirWithBackslashesIsReadWithSlashes) {
  // The literal holds a single backslash after "Sport00", and the field must come back with a
  // slash in its place.
  ProfileReadResult read = ReadProfile(
      Profile({BuildRecord(5, {{PositionOf("SubjectDir"), ShortString("Sport00\\")}}).bytes}, 1),
      kBox);
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0]->GetSubjectDir(), "Sport00/");
}

TEST(ProfileFile, StringLengthPrefixes) {
  // The prefix grows in three steps: one byte up to 254, FF and two bytes up to 0xFFFD, then FF FF
  // FF and four bytes. 0xFFFE already takes the longest form, because FF FE FF is not a length the
  // reader accepts. For 0x12345 the prefix is FF FF FF 45 23 01 00.
  struct Case {
    std::size_t length;
    // Zero bytes are added with std::string(n, '\0') because a string built from a plain literal
    // ends at the first zero.
    std::string prefix;
  } cases[] = {
      {0, std::string(1, '\0')},
      {254, "\xFE"},
      {255, "\xFF\xFF" + std::string(1, '\0')},
      {0xFFFD, "\xFF\xFD\xFF"},
      {0xFFFE, "\xFF\xFF\xFF\xFE\xFF" + std::string(2, '\0')},
      {0x12345, "\xFF\xFF\xFF\x45\x23\x01" + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'x');
    std::string bytes;
    ArchiveWriter(bytes).WriteString(text);
    EXPECT_EQ(bytes, c.prefix + text);
    ArchiveReader in(bytes);
    std::string back;
    EXPECT_TRUE(in.ReadString(back));
    EXPECT_EQ(back, text);
    // Equal text is not enough: the reader must also have consumed the prefix and text exactly, or
    // the next value in a record would start at the wrong byte.
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(ProfileFile, LongStringsSurviveARecordRoundTrip) {
  auto record = std::make_shared<CProfile>(1);
  // The four lengths sit on the borders of the prefix forms: 254 is the last for one byte, 255 the
  // first and 0xFFFD the last for two, and 0xFFFE the first for four.
  record->SetName(std::string(254, 'n'));
  // The address part has 19 characters, so the whole text is 255 long.
  record->SetLocation("http://example.com/" + std::string(255 - 19, 'l'));
  record->SetCheckStamp(std::string(0xFFFE, 'c'));
  record->SetKeywords(std::string(0xFFFD, 'k'));
  const std::string bytes = WriteProfile({record}, kBox);
  ProfileReadResult read = ReadProfile(bytes, kBox);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0]->GetName(), record->GetName());
  EXPECT_EQ(read.records[0]->GetLocation(), record->GetLocation());
  EXPECT_EQ(read.records[0]->GetCheckStamp(), record->GetCheckStamp());
  EXPECT_EQ(read.records[0]->GetKeywords(), record->GetKeywords());
  EXPECT_EQ(WriteProfile(read.records, kBox), bytes);
}

// The writer hands the stream on in blocks: values that straddle a block's
// end and a text longer than a whole block come out as written, and a sink
// that refuses is offered nothing more.
TEST(ProfileFile, StreamInBlocksIsTheWholeFileAndStopsAtARefusal) {
  std::vector<std::shared_ptr<CProfile>> records;
  for (int id = 1; id <= 3000; ++id) {
    auto record = std::make_shared<CProfile>(id);
    // Name lengths run from 0 to 299 and the Ids add locations of varying length, so values fall
    // at shifting places relative to the ends of the blocks.
    record->SetName(std::string(static_cast<std::size_t>(id % 300), 'n'));
    record->SetLocation("http://example.com/" + std::to_string(id));
    records.push_back(record);
  }
  // One mebibyte in the middle of the table, with ordinary records before and after it, shows that
  // the stream picks up correctly behind an oversized text.
  records[1500]->SetDescription(std::string(1 << 20, 'd'));
  const std::string bytes = WriteProfile(records, kBox);

  std::string streamed;
  int blocks = 0;
  {
    ArchiveWriter out([&](std::string_view block) {
      // A string_view owns nothing, so the sink copies the block during the call.
      streamed.append(block);
      ++blocks;
      return true;
    });
    // The writer's scope ends before the comparison, so the collected stream is looked at only
    // when the writer can add nothing more.
    WriteProfile(out, records, kBox);
  }
  EXPECT_EQ(streamed, bytes);
  // More than two calls prove that the data really came in pieces and not as one finished string.
  EXPECT_GT(blocks, 2);
  ProfileReadResult read = ReadProfile(bytes, kBox);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), records.size());
  EXPECT_EQ(read.records[1500]->GetDescription(), records[1500]->GetDescription());
  EXPECT_EQ(read.records[2999]->GetName(), records[2999]->GetName());
  EXPECT_EQ(WriteProfile(read.records, kBox), bytes);

  int offers = 0;
  ArchiveWriter refused([&](std::string_view) {
    ++offers;
    return false;
  });
  WriteProfile(refused, records, kBox);
  // The refusal has to last: Flush still reports failure after the write, and neither the
  // remaining records nor Flush may call the sink a second time.
  EXPECT_FALSE(refused.Flush());
  EXPECT_EQ(offers, 1);
}

TEST(ProfileFile, CountUsesTheLongFormFrom65535Records) {
  // A default record: 107 four-byte values and 27 string prefixes, the 12
  // one-letter spare strings and RecordVersion "v.1.1".
  constexpr std::size_t kDefaultRecordSize = 107 * 4 + 27 + 12 + 5;
  struct Case {
    std::size_t count;
    // 65535 is FF FF, the mark that announces the long form, so it cannot stand as a short count.
    // The long header is that mark followed by the count in four bytes: FF FF, then FF FF 00 00.
    std::string header;
  } cases[] = {
      {65534, "\xFE\xFF"},
      {65535, "\xFF\xFF\xFF\xFF" + std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::shared_ptr<CProfile>> records;
    for (std::size_t i = 1; i <= c.count; ++i)
      records.push_back(std::make_shared<CProfile>(static_cast<int>(i)));
    const std::string bytes = WriteProfile(records, kBox);
    EXPECT_EQ(bytes.substr(0, c.header.size()), c.header);
    // A default record comes to 428 + 27 + 12 + 5 = 472 bytes, so 65534 of them with the two-byte
    // header make 30,932,050. A field added to the layout changes this sum.
    EXPECT_EQ(bytes.size(), c.header.size() + c.count * kDefaultRecordSize);
    ProfileReadResult read = ReadProfile(bytes, kBox);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), c.count);
    EXPECT_EQ(read.records.back()->GetId(), static_cast<int>(c.count));
  }
}

TEST(ProfileFile, LongCountFormIsReadForSmallCountsToo) {
  // The reader goes by the mark and not by the size of the count, so a count of 1 in four bytes is
  // as good as one in two.
  ProfileReadResult read = ReadProfile("\xFF\xFF" + Le32(1) + BuildRecord(1).bytes, kBox);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), 1u);
  ExpectRecord(*read.records[0], 1);
}

TEST(ProfileFile, FileCutShortKeepsTheRecordsReadSoFar) {
  const std::vector<RecordFixture> records = {BuildRecord(1), BuildRecord(2), BuildRecord(3)};
  const std::string file = Profile({records[0].bytes, records[1].bytes, records[2].bytes}, 3);
  struct Cut {
    int value;         // the value the data ends in (or just before, when `into` is 0)
    std::size_t into;  // bytes of that value still present
    bool record_kept;  // false when not even the Id could be read
  } cuts[] = {
      {1, 0, false}, {1, 3, false}, {2, 0, true},   {3, 0, true},   {19, 1, true},
      {65, 4, true}, {87, 2, true}, {100, 0, true}, {123, 3, true}, {134, 3, true},
  };
  for (int k = 1; k <= 3; ++k) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE("record " + std::to_string(k) + ", value " + std::to_string(cut.value) +
                   ", bytes " + std::to_string(cut.into));
      // The 2 is the size of the short count. For the first record and the cut {2, 0} the end is 2
      // + 4 + 0 = 6: the count and the whole Id, which is enough for the record to be kept. The
      // cut {1, 3} ends at 5, one byte short of the Id, and the record is dropped.
      std::size_t end = 2 + records[k - 1].offsets[cut.value - 1] + cut.into;
      // For the second and third record, the full lengths of the records before it are added.
      for (int i = 0; i < k - 1; ++i) end += records[i].bytes.size();
      ProfileReadResult read = ReadProfile(std::string_view(file).substr(0, end), kBox);
      // The error is also due when the data ends exactly between two records, since the count
      // still promises more.
      EXPECT_EQ(read.error, "Cannot Load Profile");
      ASSERT_EQ(read.records.size(), static_cast<std::size_t>(cut.record_kept ? k : k - 1));
      for (int i = 1; i < k; ++i) ExpectRecord(*read.records[i - 1], i);
      // The value that was cut counts as not read, even if some of its bytes were there: a
      // password with its prefix and three characters stays empty.
      if (cut.record_kept) ExpectRecord(*read.records[k - 1], k, cut.value);
    }
  }
}

TEST(ProfileFile, FileCutInsideTheCountIsAnEmptyTableWithTheError) {
  ProfileReadResult read = ReadProfile("\x05", kBox);
  EXPECT_EQ(read.error, "Cannot Load Profile");
  EXPECT_TRUE(read.records.empty());
}

// A large file is read by several readers side by side: every record lands
// where one reader would put it, and a damaged one ends the load just where
// one reader would stop.
TEST(ProfileFile, LargeFileReadSideBySideEndsWhereOneReaderWould) {
  constexpr int kCount = 10000;
  std::vector<std::string> records;
  for (int seed = 1; seed <= kCount; ++seed) records.push_back(BuildRecord(seed).bytes);
  const int location = PositionOf("Location");
  // Replaces the Location of record 7000 with FF FE FF, a prefix the reader refuses, while the
  // rest of the record stays well formed.
  const RecordFixture odd = BuildRecord(7000, {{location, "\xFF\xFE\xFF"}});
  const std::string whole = Profile(records, kCount);
  std::string cut = whole;
  // Drops the last record and puts back its first 64 values and two bytes of value 65, the
  // password: its length byte and one character. The last record therefore ends its good values
  // below position 65.
  cut.resize(cut.size() - records.back().size() + BuildRecord(kCount).offsets[64] + 2);
  std::vector<std::string> with_odd = records;
  // Seeds count from 1, so record 7000 sits at index 6999.
  with_odd[6999] = odd.bytes;
  struct Case {
    const char* what;
    std::string file;
    std::size_t records;
    std::string_view error;
    int last_read_up_to;  // of the last record kept
    bool trailing;
  } cases[] = {
      {"whole", whole, kCount, "", kRecordValueCount + 1, false},
      {"cut inside the last record", cut, kCount, kCannotLoadProfile, 65, false},
      {"count one beyond the records", Profile(records, kCount + 1), kCount, kCannotLoadProfile,
       kRecordValueCount + 1, false},
      {"bytes behind the records", whole + "x", kCount, "", kRecordValueCount + 1, true},
      {"a prefix never written in record 7000", Profile(with_odd, kCount), 7000, kErrorWhileLoading,
       location, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileReadResult read = ReadProfile(c.file, kBox);
    EXPECT_EQ(read.error, c.error);
    // Bytes behind the last counted record are flagged but are no error, and the records are kept
    // in full.
    EXPECT_EQ(read.trailing_bytes, c.trailing);
    ASSERT_EQ(read.records.size(), c.records);
    // These seeds all lie below 7000, so the records exist and are whole in each case, even when
    // the load ends early.
    for (const int seed : {1, 2500, 2501, 5000, 6999}) ExpectRecord(*read.records[seed - 1], seed);
    ExpectRecord(*read.records.back(), static_cast<int>(c.records), c.last_read_up_to);
    // The Id gives away its record's place: index 2499 must hold 2,500,001. A block of records put
    // in the wrong place or read twice would show here.
    for (std::size_t i = 0; i < read.records.size(); ++i)
      ASSERT_EQ(read.records[i]->GetId(), static_cast<int>(i + 1) * 1000 + 1);
    // Only an undamaged file can come back byte for byte: the records carry nothing of the extra
    // bytes at the end, and a cut or refused record has lost values.
    if (c.error.empty() && !c.trailing) {
      EXPECT_EQ(WriteProfile(read.records, kBox), c.file);
    }
  }
}

TEST(ProfileFile, HostileLengthsEndTheLoadWithoutHugeAllocations) {
  const RecordFixture record = BuildRecord(1);
  // The long form with its largest count, 4,294,967,295. Space set aside from this number alone,
  // and not from the data at hand, would be enormous.
  const std::string huge_count = "\xFF\xFF" + Le32(0xFFFFFFFF);
  const int location = PositionOf("Location");
  // Values 1 to 18 are whole, so the record is kept and the damage begins exactly at the length
  // prefix of Location.
  const std::string up_to_location = record.bytes.substr(0, record.offsets[location - 1]);
  struct Case {
    const char* what;
    std::string file;
    std::size_t records;
    // A length that runs past the end counts as a file cut short, while a refused prefix gives the
    // other error even though more bytes follow it.
    std::string_view error;
    int read_up_to;  // of the one record kept
  } cases[] = {
      {"huge count, no data", huge_count, 0, kCannotLoadProfile, 0},
      {"huge count, one record", huge_count + record.bytes, 1, kCannotLoadProfile,
       kRecordValueCount + 1},
      {"32-bit string length past the end",
       Profile({up_to_location + "\xFF\xFF\xFF" + Le32(0xFFFFFFF0) + "short"}, 1), 1,
       kCannotLoadProfile, location},
      {"16-bit string length past the end", Profile({up_to_location + "\xFF\xFD\xFF" + "x"}, 1), 1,
       kCannotLoadProfile, location},
      {"string prefix never written", Profile({up_to_location + "\xFF\xFE\xFF" + "abc"}, 1), 1,
       kErrorWhileLoading, location},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileReadResult read = ReadProfile(c.file, kBox);
    EXPECT_EQ(read.error, c.error);
    ASSERT_EQ(read.records.size(), c.records);
    if (c.records == 1) ExpectRecord(*read.records[0], 1, c.read_up_to);
  }
}

TEST(ProfileFile, FileErrorTexts) {
  // The two steps share their texts for the known error numbers. EINTR stands for a number without
  // a text of its own, where the general message names the step that failed.
  struct Case {
    int error;
    const char* creating;
    const char* closing;
  } cases[] = {
      {ENOENT, "File Not Found!", "File Not Found!"},
      {ENOTDIR, "Invalid Path", "Invalid Path"},
      {ENAMETOOLONG, "Invalid Path", "Invalid Path"},
      {EMFILE, "Too Many Open Files", "Too Many Open Files"},
      {ENFILE, "Too Many Open Files", "Too Many Open Files"},
      {EACCES, "Access Denied", "Access Denied"},
      {EROFS, "Access Denied", "Access Denied"},
      {EBADF, "Invalid File Handle", "Invalid File Handle"},
      {EMLINK, "Directory is Full", "Directory is Full"},
      {EIO, "Hardware IO Error", "Hardware IO Error"},
      {ENOSPC, "Disk is Full", "Disk is Full"},
      {EDQUOT, "Disk is Full", "Disk is Full"},
      {EINTR, "An Error has occurred when creating the user profile",
       "An Error has occurred when closing the user profile"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileFileErrorText(c.error, ProfileFileStep::kCreating), c.creating) << c.error;
    EXPECT_EQ(ProfileFileErrorText(c.error, ProfileFileStep::kClosing), c.closing) << c.error;
  }
}

}  // namespace
}  // namespace tl
