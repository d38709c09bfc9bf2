#include "model/profile.h"

#include <array>
#include <charconv>
#include <cstring>

namespace tl {

namespace {

// Exactly one of the three pointers is set, according to the member's type; Int, Time and Span all
// share `number`, so only `info.kind` tells them apart.
struct FieldAccess {
  FieldInfo info;
  std::int32_t ProfileValues::*number = nullptr;
  StoredFlag ProfileValues::*flag = nullptr;
  CompactString ProfileValues::*text = nullptr;
};

// The field as a member of type Want, or null when it has another type.
template <class Want, class T>
constexpr Want ProfileValues::*MemberAs(T ProfileValues::*member) {
  // The mismatched branch must be discarded at compile time, because pointers to members of
  // different types do not convert.
  if constexpr (std::is_same_v<T, Want>)
    return member;
  else
    return nullptr;
}

#define TL_STORED_ENTRY(kind, name, def)                    \
  FieldAccess{{#name, FieldKind::kind, true},               \
              MemberAs<std::int32_t>(&ProfileValues::name), \
              MemberAs<StoredFlag>(&ProfileValues::name),   \
              MemberAs<CompactString>(&ProfileValues::name)},
#define TL_RUNTIME_ENTRY(kind, name, def)                   \
  FieldAccess{{#name, FieldKind::kind, false},              \
              MemberAs<std::int32_t>(&ProfileValues::name), \
              MemberAs<StoredFlag>(&ProfileValues::name),   \
              MemberAs<CompactString>(&ProfileValues::name)},

const std::array kFieldAccess = {TL_STORED_FIELDS(TL_STORED_ENTRY)
                                     TL_RUNTIME_FIELDS(TL_RUNTIME_ENTRY)};

#undef TL_STORED_ENTRY
#undef TL_RUNTIME_ENTRY

// Must stay below kFieldAccess, from which it is filled in the same order; AllFields needs the
// infos contiguous for its span.
const std::array<FieldInfo, kFieldAccess.size()> kFieldInfo = [] {
  std::array<FieldInfo, kFieldAccess.size()> infos{};
  for (std::size_t i = 0; i < kFieldAccess.size(); ++i) infos[i] = kFieldAccess[i].info;
  return infos;
}();

const FieldAccess* FindAccess(std::string_view name) {
  for (const auto& access : kFieldAccess)
    if (access.info.name == name) return &access;
  return nullptr;
}

void ApplyDefaults(ProfileValues& v) {
#define TL_DEFAULT(kind, name, def) v.name = def;
  TL_ALL_FIELDS(TL_DEFAULT)
#undef TL_DEFAULT
}

}  // namespace

std::span<const FieldInfo> AllFields() { return kFieldInfo; }

const FieldInfo* FindField(std::string_view name) {
  const FieldAccess* access = FindAccess(name);
  return access ? &access->info : nullptr;
}

CProfile::CProfile(int id) {
  ApplyDefaults(v_);
  v_.Id = id;
  // No StateMirror runs here, so the polled copy is set by hand. Relaxed order is enough while no
  // other thread can see the record.
  update_state_.store(v_.UpdateState, std::memory_order_relaxed);
}

void CProfile::ResetUnseen() {
  std::lock_guard guard(lock_);
  v_.UnseenChildren = 0;
}

// Takes the plain lock without WithLock's guards, since UnseenChildren is neither UpdateState nor
// a schedule field.
void CProfile::IncUnseen() {
  std::lock_guard guard(lock_);
  ++v_.UnseenChildren;
}

void CProfile::DecUnseen() {
  std::lock_guard guard(lock_);
  if (v_.UnseenChildren > 0) --v_.UnseenChildren;
}

void CProfile::ResetRunFigures(std::time_t now) {
  // None of them is a schedule field, so there is no change to report.
  static_assert(!IsScheduleField("LinksFollowed") && !IsScheduleField("PagesRetrieved") &&
                !IsScheduleField("RelevantPages") && !IsScheduleField("IncorrectLinks") &&
                !IsScheduleField("BytesTransferred") && !IsScheduleField("TransferTime") &&
                !IsScheduleField("ActiveSince"));
  std::lock_guard guard(lock_);
  v_.LinksFollowed = 0;
  v_.PagesRetrieved = 0;
  v_.RelevantPages = 0;
  v_.IncorrectLinks = 0;
  v_.BytesTransferred = 0;
  v_.TransferTime = 0;
  v_.ActiveSince = static_cast<field_type::Time>(now);
}

ProfileValues CProfile::Snapshot() const {
  std::lock_guard guard(lock_);
  return v_;
}

std::optional<std::string> CProfile::GetFieldText(std::string_view name) const {
  const FieldAccess* access = FindAccess(name);
  if (!access) return std::nullopt;
  std::lock_guard guard(lock_);
  if (access->text) return (v_.*(access->text)).str();
  if (access->flag) return std::to_string(std::int32_t(v_.*(access->flag)));
  return std::to_string(v_.*(access->number));
}

bool CProfile::SetFieldText(std::string_view name, std::string_view text) {
  const FieldAccess* access = FindAccess(name);
  if (!access) return false;
  if (access->text) {
    WithLock([&](ProfileValues& v) { v.*(access->text) = text; });
    return true;
  }
  std::int32_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be one decimal number: "12x" stops at the x, and "" or "3000000000" gives
  // an error. The record is still untouched at this point.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (access->info.kind == FieldKind::Bool && number != 0 && number != 1) return false;
  WithLock([&](ProfileValues& v) {
    if (access->flag)
      v.*(access->flag) = number;
    else
      v.*(access->number) = number;
  });
  return true;
}

void CProfile::UpgradeRecordVersion() {
  WithLock([](ProfileValues& v) {
    // Each step tests the version the step before it wrote, so the order matters: "1.0" passes
    // through "1.0c", "t.2" and "t.2.1" in one call. A version not in the chain changes nothing.
    if (v.RecordVersion == "1.0") {
      v.DeletedBorder = v.NewBorder;
      v.DeletedBackground = v.NewBackground;
      v.NewEmphasis = 0;
      v.DeletedStrikeout = 0;
      v.RecordVersion = "1.0c";
    }
    if (v.RecordVersion == "1.0c") v.RecordVersion = "t.2";
    if (v.RecordVersion == "t.2") {
      v.PromptForLogin = 0;
      v.RecordVersion = "t.2.1";
    }
    if (v.RecordVersion == "t.2.1") {
      v.Visible = 1;
      v.InChannelGuide = 1;
      v.RecordVersion = kCurrentRecordVersion;
    }
  });
}

void CProfile::ReportChangesTo(std::shared_ptr<RecordChanges> changes) {
  std::lock_guard guard(lock_);
  changes_ = std::move(changes);
}

// Attaching the log and reading under one lock leaves no gap: a change of Id or Kind is either in
// the returned values or noted in `changes`.
CProfile::Identity CProfile::JoinTable(std::shared_ptr<RecordChanges> changes) {
  std::lock_guard guard(lock_);
  changes_ = std::move(changes);
  return {v_.Id, v_.ParentId, v_.Kind};
}

void CopyProfileProperties(const CProfile& from, CProfile& to) {
  // The snapshot releases the source's lock before the target's is taken, so two opposite copies
  // cannot deadlock.
  ProfileValues source = from.Snapshot();
  to.WithLock([&](ProfileValues& target) {
    // The table is ordered by Id and searched by halving while other threads
    // add records: a record never carries another's Id, not even for a moment.
    const auto id = target.Id;
    // Saved before the macro copy overwrites them and put back under the same lock. A caller
    // wanting the source's Description or InChannelGuide sets it afterwards, as AddRecord does.
    const CompactString description = target.Description;
    const auto in_guide = target.InChannelGuide;
    const auto unseen = target.UnseenChildren;
    const auto page_found = target.PageFound;
#define TL_COPY(kind, name, def) target.name = source.name;
    TL_STORED_FIELDS(TL_COPY)
#undef TL_COPY
    target.ScheduleMark = source.ScheduleMark;
    target.Id = id;
    target.Description = description;
    target.InChannelGuide = in_guide;
    target.UnseenChildren = unseen;
    target.PageFound = page_found;
  });
}

}  // namespace tl
