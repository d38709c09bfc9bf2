#include "model/profile_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace tl {

namespace {

// One value of a record on disk: a field, or a spare value that is written as
// its filler and skipped when read. Earlier versions left the spare block for
// later fields, which is why the newer flags come after it.
struct Slot {
  enum class Type : std::uint8_t { kInt, kTime, kString };
  enum class Role : std::uint8_t { kField, kPassword, kDirectory, kSpare };

  Type type;
  Role role;
  std::int32_t ProfileValues::*number;
  StoredFlag ProfileValues::*flag;
  CompactString ProfileValues::*text;
  std::int32_t filler_number;
  char filler_letter;
};

constexpr Slot Int(std::int32_t ProfileValues::*field) {
  return {Slot::Type::kInt, Slot::Role::kField, field, nullptr, nullptr, 0, 0};
}
// A Bool field: a 32-bit value on disk too.
constexpr Slot Int(StoredFlag ProfileValues::*field) {
  return {Slot::Type::kInt, Slot::Role::kField, nullptr, field, nullptr, 0, 0};
}
constexpr Slot Time(std::int32_t ProfileValues::*field) {
  return {Slot::Type::kTime, Slot::Role::kField, field, nullptr, nullptr, 0, 0};
}
constexpr Slot Str(CompactString ProfileValues::*field, Slot::Role role = Slot::Role::kField) {
  return {Slot::Type::kString, role, nullptr, nullptr, field, 0, 0};
}
constexpr Slot SpareInt(std::int32_t filler) {
  return {Slot::Type::kInt, Slot::Role::kSpare, nullptr, nullptr, nullptr, filler, 0};
}
constexpr Slot SpareTime() {
  return {Slot::Type::kTime, Slot::Role::kSpare, nullptr, nullptr, nullptr, 0, 0};
}
constexpr Slot SpareStr(char letter) {
  return {Slot::Type::kString, Slot::Role::kSpare, nullptr, nullptr, nullptr, 0, letter};
}

using V = ProfileValues;

constexpr auto kLayout = [] {
  std::array<Slot, kRecordValueCount> slots{};
  std::size_t n = 0;
  auto add = [&](Slot slot) { slots[n++] = slot; };

  add(Int(&V::Id));  // 1
  add(Int(&V::ParentId));
  add(Str(&V::SubjectDir, Slot::Role::kDirectory));
  add(Str(&V::ChannelDir));
  add(Str(&V::VersionTag));
  add(Str(&V::SourceExt));
  add(Str(&V::FileExt));
  add(Str(&V::LastVersionTag));
  add(Int(&V::UpdateState));
  add(Int(&V::NotifyPending));  // 10
  add(Int(&V::Kind));
  add(Str(&V::CheckStamp));
  add(Str(&V::RecordVersion));
  add(Time(&V::LastMonitoredTime));
  add(Int(&V::LockDelete));
  add(Int(&V::LockModify));
  add(Int(&V::Visible));
  add(Str(&V::Name));
  add(Str(&V::Location));
  add(Str(&V::Description));  // 20
  add(Int(&V::FollowLinks));
  add(Int(&V::LinkDepth));
  add(Int(&V::FollowExternalLinks));
  add(Int(&V::ScheduleNewPages));
  add(Int(&V::UpdateOnStartup));
  add(Int(&V::Scheduled));
  add(Int(&V::OnSunday));  // 27
  add(Int(&V::OnMonday));
  add(Int(&V::OnTuesday));
  add(Int(&V::OnWednesday));
  add(Int(&V::OnThursday));
  add(Int(&V::OnFriday));
  add(Int(&V::OnSaturday));  // 33
  add(Int(&V::RepeatMode));
  add(Int(&V::DailyHour));
  add(Int(&V::DailyMinute));
  add(Int(&V::EveryHours));
  add(Int(&V::EveryMinutes));
  add(Int(&V::UseWindow));
  add(Int(&V::FromHour));  // 40
  add(Int(&V::FromMinute));
  add(Int(&V::ToHour));
  add(Int(&V::ToMinute));
  add(Int(&V::KeepVersions));
  add(Int(&V::AlwaysRetrieve));
  add(Int(&V::ChangeThreshold));
  add(Str(&V::Keywords));
  add(Int(&V::ChangeInText));
  add(Int(&V::ChangeInLinks));
  add(Int(&V::ChangeInImages));  // 50
  add(Int(&V::SearchText));
  add(Int(&V::SearchLinks));
  add(Int(&V::SearchImages));
  add(Int(&V::SearchTitle));
  add(Int(&V::SearchComments));
  add(Int(&V::SearchOther));
  add(Int(&V::ExcludeMatching));
  add(Int(&V::GroupChanges));
  add(Int(&V::NewBorder));
  add(Int(&V::NewBackground));  // 60
  add(Int(&V::NotifyOnScreen));
  add(Int(&V::NotifyEmail));
  add(Int(&V::NotifyPager));
  add(Str(&V::UserId));
  add(Str(&V::Password, Slot::Role::kPassword));
  add(Time(&V::CreatedTime));
  add(Int(&V::SuccessCount));
  add(Int(&V::FailureCount));
  add(Int(&V::ConsecutiveFailures));
  add(Time(&V::LastChangeTime));  // 70
  add(Int(&V::RelevantCount));
  add(Str(&V::LastError));
  add(Int(&V::SuccessSinceChange));
  add(Int(&V::FailureSinceChange));
  for (char letter = 'a'; letter <= 'l'; ++letter) add(SpareStr(letter));  // 75-86
  add(Int(&V::UnseenChildren));                                            // 87
  // A spare value before, still 0 for every item but an imported
  // Administrative one that waits for the user's consent; readers that know
  // nothing of it skip it.
  add(Int(&V::CommandFileHeld));  // 88
  // Also a spare value before: 1 when the page is rendered by the browser
  // engine before comparing. Older profiles hold 0 there, and older readers
  // skip it.
  add(Int(&V::RenderPage));                      // 89
  for (int i = 0; i < 9; ++i) add(SpareInt(0));  // 90-98
  add(Int(&V::NewEmphasis));                     // 99
  add(Int(&V::DeletedBorder));
  add(Int(&V::DeletedBackground));
  add(Int(&V::DeletedStrikeout));
  add(Int(&V::PromptForLogin));
  add(Int(&V::InChannelGuide));
  add(Int(&V::PageFound));                        // 105
  for (int i = 0; i < 5; ++i) add(SpareInt(1));   // 106-110
  for (int i = 0; i < 12; ++i) add(SpareTime());  // 111-122
  add(Int(&V::ProduceInReceiver));                // 123
  add(Int(&V::ProduceSaved));
  for (int i = 0; i < 10; ++i) add(SpareInt(0));  // 125-134

  if (n != slots.size()) throw "record layout must hold exactly 134 values";
  return slots;
}();

// The smallest record on disk: every string empty. Bounds how many records a
// count can promise for the bytes that follow it.
constexpr std::size_t kSmallestRecordSize = [] {
  std::size_t size = 0;
  for (const Slot& slot : kLayout) size += slot.type == Slot::Type::kString ? 1 : 4;
  return size;
}();

std::string StoredPassword(std::string_view password, const SecretBox& secrets) {
  if (password.empty()) return {};
  // A marked value that this key cannot open was read that way from the file:
  // keep it as it is instead of wrapping it a second time.
  if (!secrets.Reveal(password)) return std::string(password);
  return secrets.Protect(password);
}

}  // namespace

namespace {

// Value I of the layout, written. Each value's type and role are known when
// compiling, so a record is written as one straight run of stores.
template <std::size_t I>
void WriteSlot(ArchiveWriter& out, const ProfileValues& values, const SecretBox& secrets) {
  constexpr Slot slot = kLayout[I];
  if constexpr (slot.role == Slot::Role::kSpare && slot.type == Slot::Type::kString) {
    const char letter = slot.filler_letter;
    out.WriteString(std::string_view(&letter, 1));
  } else if constexpr (slot.role == Slot::Role::kSpare) {
    out.WriteInt32(slot.filler_number);
  } else if constexpr (slot.role == Slot::Role::kPassword) {
    out.WriteString(StoredPassword(values.*slot.text, secrets));
  } else if constexpr (slot.type == Slot::Type::kString) {
    out.WriteString(values.*slot.text);
  } else if constexpr (slot.flag != nullptr) {
    out.WriteInt32(values.*slot.flag);
  } else {
    out.WriteInt32(values.*slot.number);  // a time has the same encoding
  }
}

template <std::size_t... I>
void WriteSlots(ArchiveWriter& out, const ProfileValues& values, const SecretBox& secrets,
                std::index_sequence<I...>) {
  (WriteSlot<I>(out, values, secrets), ...);
}

// The values of one record in layout order, read, up to the first that
// cannot be. A loop rather than one function per value: the reader's small
// steps then stay inlined.
void ReadValues(ArchiveReader& in, ProfileValues& values, const SecretBox& secrets,
                RecordReadOutcome& outcome) {
  for (const Slot& slot : kLayout) {
    bool ok = false;
    if (slot.role == Slot::Role::kSpare) {
      ok = slot.type == Slot::Type::kString ? in.SkipString() : in.Skip(4);
    } else if (slot.flag) {
      std::int32_t value = 0;
      ok = in.ReadInt32(value);
      if (ok) values.*slot.flag = value;
    } else if (slot.type != Slot::Type::kString) {
      ok = in.ReadInt32(values.*slot.number);  // a time has the same encoding
    } else {
      CompactString& text = values.*slot.text;
      ok = in.ReadString(text);
      if (ok && slot.role == Slot::Role::kDirectory)
        std::replace(text.begin(), text.end(), '\\', '/');
      if (ok && slot.role == Slot::Role::kPassword && !text.empty()) {
        if (auto clear = secrets.Reveal(text))
          text = std::move(*clear);
        else
          outcome.password_unrevealed = true;  // keep the stored form
      }
    }
    if (!ok) return;
    ++outcome.values_read;
  }
}

}  // namespace

void WriteRecord(ArchiveWriter& out, const CProfile& record, const SecretBox& secrets) {
  record.WithLock([&](const ProfileValues& values) {
    WriteSlots(out, values, secrets, std::make_index_sequence<kRecordValueCount>());
  });
}

RecordReadOutcome ReadRecord(ArchiveReader& in, CProfile& record, const SecretBox& secrets) {
  RecordReadOutcome outcome;
  record.WithLock([&](ProfileValues& values) { ReadValues(in, values, secrets, outcome); });
  return outcome;
}

void WriteProfile(ArchiveWriter& out, const std::vector<std::shared_ptr<CProfile>>& records,
                  const SecretBox& secrets) {
  out.WriteCount(static_cast<std::uint32_t>(records.size()));
  for (const auto& record : records) WriteRecord(out, *record, secrets);
  out.Flush();
}

std::string WriteProfile(const std::vector<std::shared_ptr<CProfile>>& records,
                         const SecretBox& secrets) {
  std::string bytes;
  // Records carry a few hundred bytes of text beyond the fixed part; reserving
  // too much costs only address space, growing the buffer costs a copy.
  bytes.reserve(6 + records.size() * (kSmallestRecordSize + 512));
  ArchiveWriter out(bytes);
  WriteProfile(out, records, secrets);
  return bytes;
}

namespace {

// Reads up to `count` records into `result`, keeping a partly read one, and
// stops after the first that is not read whole.
void ReadRecords(ArchiveReader& in, std::uint32_t count, const SecretBox& secrets,
                 ProfileReadResult& result) {
  for (std::uint32_t i = 0; i < count; ++i) {
    auto record = std::make_shared<CProfile>();
    const RecordReadOutcome outcome = ReadRecord(in, *record, secrets);
    if (outcome.values_read > 0) {
      if (outcome.password_unrevealed) result.unrevealed_passwords.push_back(record->GetId());
      result.records.push_back(std::move(record));
    }
    if (outcome.values_read != kRecordValueCount) break;
  }
}

// The layout as runs, for passing over a record: the bytes of the fixed
// values before each string, and those after the last.
constexpr std::size_t kStringSlots =
    static_cast<std::size_t>(std::count_if(kLayout.begin(), kLayout.end(), [](const Slot& slot) {
      return slot.type == Slot::Type::kString;
    }));
struct FixedRuns {
  std::array<std::size_t, kStringSlots> before_string{};
  std::size_t after_last = 0;
};
constexpr FixedRuns kFixedRuns = [] {
  FixedRuns runs;
  std::size_t n = 0;
  for (const Slot& slot : kLayout) {
    if (slot.type == Slot::Type::kString)
      ++n;
    else if (n < kStringSlots)
      runs.before_string[n] += 4;
    else
      runs.after_last += 4;
  }
  return runs;
}();

bool SkipRecord(ArchiveReader& in) {
  for (const std::size_t fixed : kFixedRuns.before_string)
    if (!in.Skip(fixed) || !in.SkipString()) return false;
  return in.Skip(kFixedRuns.after_last);
}

// Where each of the first `count` records of `bytes` ends, for as many as
// are there whole: a walk over the length prefixes that copies nothing.
std::vector<std::size_t> WholeRecordEnds(std::string_view bytes, std::uint32_t count) {
  std::vector<std::size_t> ends;
  ends.reserve(std::min<std::size_t>(count, bytes.size() / kSmallestRecordSize));
  ArchiveReader in(bytes);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!SkipRecord(in)) break;
    ends.push_back(bytes.size() - in.remaining());
  }
  return ends;
}

// Below this many records one thread reads them sooner than several start.
constexpr std::uint32_t kRecordsForThreads = 8192;
constexpr unsigned kMostThreads = 4;

// Reads the whole records of `bytes` (the records part of a file) on
// several threads, each a stretch of them, and puts them into `result` in
// file order. Answers how many bytes they took, or nullopt when memory ran
// out (`result` then holds the stretches read before).
std::optional<std::size_t> ReadWholeRecords(std::string_view bytes, std::uint32_t count,
                                            const SecretBox& secrets, ProfileReadResult& result) {
  const std::vector<std::size_t> ends = WholeRecordEnds(bytes, count);
  if (ends.empty()) return 0;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  // Stretches of about equal size, in bytes.
  std::vector<std::size_t> firsts{0};
  for (unsigned t = 1; t < threads; ++t) {
    const std::size_t at = static_cast<std::size_t>(
        std::lower_bound(ends.begin(), ends.end(), ends.back() / threads * t) - ends.begin());
    if (at > firsts.back() && at < ends.size()) firsts.push_back(at);
  }
  firsts.push_back(ends.size());

  struct Stretch {
    ProfileReadResult read;
    bool out_of_memory = false;
  };
  std::vector<Stretch> stretches(firsts.size() - 1);
  const auto read_stretch = [&](std::size_t n) {
    const std::size_t begin = firsts[n] == 0 ? 0 : ends[firsts[n] - 1];
    const std::size_t end = ends[firsts[n + 1] - 1];
    const auto records = static_cast<std::uint32_t>(firsts[n + 1] - firsts[n]);
    try {
      ArchiveReader in(bytes.substr(begin, end - begin));
      stretches[n].read.records.reserve(records);
      ReadRecords(in, records, secrets, stretches[n].read);
    } catch (const std::bad_alloc&) {
      stretches[n].out_of_memory = true;
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(stretches.size());  // nothing may throw once one runs
  for (std::size_t n = 1; n < stretches.size(); ++n) {
    try {
      helpers.emplace_back(read_stretch, n);
    } catch (const std::system_error&) {
      read_stretch(n);  // no thread to be had: read it here
    }
  }
  read_stretch(0);
  for (auto& helper : helpers) helper.join();

  for (Stretch& stretch : stretches) {
    result.records.insert(result.records.end(),
                          std::make_move_iterator(stretch.read.records.begin()),
                          std::make_move_iterator(stretch.read.records.end()));
    result.unrevealed_passwords.insert(result.unrevealed_passwords.end(),
                                       stretch.read.unrevealed_passwords.begin(),
                                       stretch.read.unrevealed_passwords.end());
    if (stretch.out_of_memory) return std::nullopt;
  }
  return ends.back();
}

}  // namespace

ProfileReadResult ReadProfile(std::string_view bytes, const SecretBox& secrets) {
  ProfileReadResult result;
  if (bytes.empty()) return result;
  ArchiveReader in(bytes);
  try {
    std::uint32_t count = 0;
    if (in.ReadCount(count)) {
      // A count is only a promise: reserve no more than the bytes can hold.
      result.records.reserve(std::min<std::size_t>(count, in.remaining() / kSmallestRecordSize));
      if (count >= kRecordsForThreads) {
        // The records that are there whole, read side by side; the rest,
        // from the first that is not whole, as one reader meets them.
        const std::size_t start = bytes.size() - in.remaining();
        const std::size_t before = result.records.size();
        const auto taken = ReadWholeRecords(bytes.substr(start), count, secrets, result);
        if (!taken) {
          result.error = kErrorWhileLoading;
          return result;
        }
        in.Skip(*taken);
        count -= static_cast<std::uint32_t>(result.records.size() - before);
      }
      ReadRecords(in, count, secrets, result);
    }
  } catch (const std::bad_alloc&) {
    result.error = kErrorWhileLoading;
    return result;
  }
  switch (in.fault()) {
    case ArchiveReader::Fault::kNone:
      result.trailing_bytes = !in.AtEnd();
      break;
    case ArchiveReader::Fault::kEndOfData:
      result.error = kCannotLoadProfile;
      break;
    case ArchiveReader::Fault::kUnknownPrefix:
      result.error = kErrorWhileLoading;
      break;
  }
  return result;
}

std::string_view ProfileFileErrorText(int error_number, ProfileFileStep step) {
  switch (error_number) {
    case ENOENT:
      return "File Not Found!";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
      return "Invalid Path";
    case EMFILE:
    case ENFILE:
      return "Too Many Open Files";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Access Denied";
    case EBADF:
      return "Invalid File Handle";
    case EMLINK:  // the directory cannot take another entry
      return "Directory is Full";
    case EIO:
      return "Hardware IO Error";
    case ENOSPC:
    case EDQUOT:
      return "Disk is Full";
    default:
      return step == ProfileFileStep::kCreating
                 ? "An Error has occurred when creating the user profile"
                 : "An Error has occurred when closing the user profile";
  }
}

}  // namespace tl
