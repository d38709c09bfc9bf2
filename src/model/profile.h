// CProfile: one item record (Subject, Channel, followed page or older version).
//
// Threads: every accessor may be called from any thread. Each record has its
// own lock; setters, the counter operations and WithLock take it, getters
// return copies taken under it. PollUpdateState alone reads without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/compact_string.h"
#include "base/small_mutex.h"
#include "model/profile_fields.h"
#include "model/record_changes.h"
#include "model/stored_flag.h"

namespace tl {

// The record version this program writes; older records are upgraded to it
// when loaded.
inline constexpr const char* kCurrentRecordVersion = "t.3.1";

enum class FieldKind { Int, Bool, Time, Span, Str };

namespace field_type {
using Int = std::int32_t;
using Bool = StoredFlag;    // a 32-bit integer, 0 or 1 but for odd files
using Time = std::int32_t;  // seconds since 1970-01-01 00:00 UTC, 0 = never
using Span = std::int32_t;  // seconds
using Str = CompactString;  // bytes in the system code page (UTF-8 here)

// What a getter returns and a setter takes for a field of type T.
template <class T>
struct Access {
  using Value = T;
  using Argument = T;
};
template <>
struct Access<Bool> {
  using Value = std::int32_t;
  using Argument = std::int32_t;
};
template <>
struct Access<Str> {
  using Value = std::string;
  using Argument = std::string_view;
};
}  // namespace field_type

// Item kinds (also the entry's normal tree image).
namespace kind {
inline constexpr int kSubject = 1;
inline constexpr int kChannelWithPages = 3;
inline constexpr int kChannelFollowing = 4;
inline constexpr int kNeverRetrieved = 5;
inline constexpr int kUnseen = 7;
inline constexpr int kSeen = 9;
inline constexpr int kOlderUnseen = 11;
inline constexpr int kOlderSeen = 13;
inline bool IsChannelOrPage(int k) { return k >= kChannelWithPages && k <= kSeen; }
inline bool IsChannelWithLinks(int k) { return k == kChannelWithPages || k == kChannelFollowing; }
// 7, 8 and 9: a current version is on disk.
inline bool HasCurrentVersion(int k) { return k >= kUnseen && k <= kSeen; }
inline bool IsOlderVersion(int k) { return k > 10; }
// An older version carries the Kind of its Channel plus 4.
inline int OlderVersionOf(int k) { return k + 4; }
}  // namespace kind

// Bits of NotifyPending: the notifications still to be sent. The higher
// bits belong to the notification workers.
namespace notify_bit {
inline constexpr int kOnScreen = 0x1;
inline constexpr int kEmail = 0x2;
inline constexpr int kPager = 0x4;
inline constexpr int kKeptOnLoad = 0x7F;  // the load pass clears the workers' bits
}  // namespace notify_bit

// Update states.
namespace state {
inline constexpr int kIdle = 0;
inline constexpr int kWaiting = 1;
inline constexpr int kUpdating = 2;
inline constexpr int kStopRequested = 3;
inline constexpr int kHeld = 9;  // held by a dialog or a deletion
}  // namespace state

// A plain copy of every field; what a record holds under its lock. The
// fields are laid out by size, the 4-byte numbers first (the Id among them),
// then the texts, then the one-byte flags, so that no padding comes between.
#define TL_IF_4_Int(name) field_type::Int name{};
#define TL_IF_4_Time(name) field_type::Time name{};
#define TL_IF_4_Span(name) field_type::Span name{};
#define TL_IF_4_Str(name)
#define TL_IF_4_Bool(name)
#define TL_IF_STR_Str(name) field_type::Str name{};
#define TL_IF_STR_Int(name)
#define TL_IF_STR_Time(name)
#define TL_IF_STR_Span(name)
#define TL_IF_STR_Bool(name)
#define TL_IF_BOOL_Bool(name) field_type::Bool name{};
#define TL_IF_BOOL_Int(name)
#define TL_IF_BOOL_Time(name)
#define TL_IF_BOOL_Span(name)
#define TL_IF_BOOL_Str(name)
struct ProfileValues {
#define TL_DECLARE(kind, name, def) TL_IF_4_##kind(name)
  TL_ALL_FIELDS(TL_DECLARE)
#undef TL_DECLARE
#define TL_DECLARE(kind, name, def) TL_IF_STR_##kind(name)
  TL_ALL_FIELDS(TL_DECLARE)
#undef TL_DECLARE
#define TL_DECLARE(kind, name, def) TL_IF_BOOL_##kind(name)
  TL_ALL_FIELDS(TL_DECLARE)
#undef TL_DECLARE
};

// The fields the scheduler's one-minute tick reads: the Id, the update
// state, the Kind, the schedule, and what decides whether a waiting item can
// start. A record reports a change of any of them to its table's change log
// (below), so a copy of them can be kept in step without reading every
// record on every tick.
#define TL_SCHEDULE_FIELDS(X) \
  X(Id)                       \
  X(UpdateState)              \
  X(Kind)                     \
  X(Visible)                  \
  X(PageFound)                \
  X(CommandFileHeld)          \
  X(Scheduled)                \
  X(OnSunday)                 \
  X(OnMonday)                 \
  X(OnTuesday)                \
  X(OnWednesday)              \
  X(OnThursday)               \
  X(OnFriday)                 \
  X(OnSaturday)               \
  X(RepeatMode)               \
  X(DailyHour)                \
  X(DailyMinute)              \
  X(EveryHours)               \
  X(EveryMinutes)             \
  X(UseWindow)                \
  X(FromHour)                 \
  X(FromMinute)               \
  X(ToHour)                   \
  X(ToMinute)                 \
  X(ScheduleMark)

struct ScheduleFields {
#define TL_DECLARE(name) decltype(ProfileValues::name) name{};
  TL_SCHEDULE_FIELDS(TL_DECLARE)
#undef TL_DECLARE
  bool operator==(const ScheduleFields&) const = default;
};

inline ScheduleFields ScheduleFieldsOf(const ProfileValues& v) {
  ScheduleFields fields;
#define TL_COPY(name) fields.name = v.name;
  TL_SCHEDULE_FIELDS(TL_COPY)
#undef TL_COPY
  return fields;
}

constexpr bool IsScheduleField(std::string_view field) {
#define TL_MATCH(name) \
  if (field == #name) return true;
  TL_SCHEDULE_FIELDS(TL_MATCH)
#undef TL_MATCH
  return false;
}

// Describes one field for access by name (command line, export, tests).
struct FieldInfo {
  std::string_view name;
  FieldKind kind;
  bool stored;
};
std::span<const FieldInfo> AllFields();
const FieldInfo* FindField(std::string_view name);  // exact name

class CProfile {
 public:
  CProfile() = default;       // for loading: empty strings and zeros
  explicit CProfile(int id);  // every default applied, Id = id

  CProfile(const CProfile&) = delete;
  CProfile& operator=(const CProfile&) = delete;

#define TL_ACCESSORS(kind, name, def)                                    \
  field_type::Access<field_type::kind>::Value Get##name() const {        \
    std::lock_guard guard(lock_);                                        \
    return field_type::Access<field_type::kind>::Value(v_.name);         \
  }                                                                      \
  void Set##name(field_type::Access<field_type::kind>::Argument value) { \
    std::lock_guard guard(lock_);                                        \
    const StateMirror mirror(*this);                                     \
    if constexpr (IsScheduleField(#name)) {                              \
      if (changes_) {                                                    \
        ScheduleWatch watch(v_, *changes_);                              \
        v_.name = value;                                                 \
        return;                                                          \
      }                                                                  \
    }                                                                    \
    v_.name = value;                                                     \
  }
  TL_ALL_FIELDS(TL_ACCESSORS)
#undef TL_ACCESSORS

  void ResetUnseen();
  void IncUnseen();
  void DecUnseen();  // only while greater than 0
  // Zeroes the per-update counters and sets ActiveSince to `now`, as when
  // an update is about to start.
  void ResetRunFigures(std::time_t now);

  // Runs `f(ProfileValues&)` under the record's lock: for compound updates
  // (counters, several fields at once) and for serialisation. A function
  // that only reads (takes `const ProfileValues&`) runs as on a const
  // record, with no look for changes afterwards.
  template <class F>
  decltype(auto) WithLock(F&& f) {
    if constexpr (std::is_invocable_v<F&, const ProfileValues&>) {
      return std::as_const(*this).WithLock(std::forward<F>(f));
    } else {
      std::lock_guard guard(lock_);
      const StateMirror mirror(*this);
      if (!changes_) return f(v_);
      ScheduleWatch watch(v_, *changes_);
      return f(v_);
    }
  }
  template <class F>
  decltype(auto) WithLock(F&& f) const {
    std::lock_guard guard(lock_);
    return f(static_cast<const ProfileValues&>(v_));
  }

  ProfileValues Snapshot() const;

  // The UpdateState as last written, read without the lock: for a check made
  // so often (every tag of a page) that taking the lock would show. Every
  // write of the field keeps this copy in step before the lock is let go.
  field_type::Int PollUpdateState() const { return update_state_.load(std::memory_order_acquire); }

  // Field access by name; numbers as decimal text. False/nullopt for an
  // unknown name or, when setting a number, text that is not one.
  std::optional<std::string> GetFieldText(std::string_view name) const;
  bool SetFieldText(std::string_view name, std::string_view text);

  // Applies the record-version upgrade chain.
  void UpgradeRecordVersion();

  // Where changes of the schedule fields are reported from now on (nullptr:
  // nowhere). The document sets it for the records of its table.
  void ReportChangesTo(std::shared_ptr<RecordChanges> changes);

  // What a table taking in a record needs of it, read under one lock.
  struct Identity {
    int id;
    int parent_id;
    int kind;
  };
  // ReportChangesTo(changes), and the record's Identity at that moment.
  Identity JoinTable(std::shared_ptr<RecordChanges> changes);
  // Asks for the memory that JoinTable touches ahead of time: a walk over a
  // table far larger than the caches otherwise waits for each record.
  void PrefetchIdentity() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&v_.Kind);
  }

 private:
  // Copies the UpdateState to update_state_ when it ends. Made under the lock
  // by every member that may write the record's values.
  class StateMirror {
   public:
    explicit StateMirror(CProfile& record) : record_(record) {}
    ~StateMirror() {
      record_.update_state_.store(record_.v_.UpdateState, std::memory_order_release);
    }
    StateMirror(const StateMirror&) = delete;
    StateMirror& operator=(const StateMirror&) = delete;

   private:
    CProfile& record_;
  };

  // Reports a change of the schedule fields made while it lives.
  class ScheduleWatch {
   public:
    ScheduleWatch(const ProfileValues& v, RecordChanges& changes)
        : v_(v), changes_(changes), before_(ScheduleFieldsOf(v)) {}
    ~ScheduleWatch() {
      const ScheduleFields after = ScheduleFieldsOf(v_);
      if (after == before_) return;
      changes_.Note(after.Id);
      if (after.Id != before_.Id) changes_.Note(before_.Id);
    }
    ScheduleWatch(const ScheduleWatch&) = delete;
    ScheduleWatch& operator=(const ScheduleWatch&) = delete;

   private:
    const ProfileValues& v_;
    RecordChanges& changes_;
    const ScheduleFields before_;
  };

  // The lock, changes_ and the Id share the record's first bytes.
  mutable SmallMutex lock_;
  std::atomic<field_type::Int> update_state_{0};  // v_.UpdateState, see PollUpdateState
  std::shared_ptr<RecordChanges> changes_;        // guarded by lock_
  ProfileValues v_;
};

// Copies every stored field except Id, Description, InChannelGuide,
// UnseenChildren and PageFound, plus ScheduleMark. The target keeps its own
// Id, so a record in the table stays where the halving search finds it.
// Locks both records (never call with from == to).
void CopyProfileProperties(const CProfile& from, CProfile& to);

}  // namespace tl
