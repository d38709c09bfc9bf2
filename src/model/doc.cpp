/*
 * Holds the table of item records and carries out the user's commands on it: load, add, edit,
 * delete, and make an older version current. items_ is kept in Id order with ids_ as a parallel
 * search key, and older_versions_ lists older versions by parent, filled late from unclassified_;
 * lock_ guards them all, and methods ending in Locked expect it to be held. Commands fetch shared
 * records, mark them kHeld while a question or sheet is open, then change record and files and
 * post messages to the tree. Records have a lock of their own, taken by WithLock.
 */
#include "model/doc.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <utility>

#include "base/text_limit.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/property_checks.h"
#include "model/tree_images.h"
#include "model/unseen_count.h"

namespace tl {

namespace {

// A top-level Subject is its own parent. One placed below another is not, which is why DeleteOne
// tests the Kind as well.
bool IsSubject(const ProfileValues& v) { return v.ParentId == v.Id; }

}  // namespace

// Command helpers that need the document's internals.
struct CWathDoc::Impl {
  // A Channel that starts or stops following links becomes what adding it
  // with the new values would make (Kind 4 or 5) while it holds nothing of
  // the other kind: its own stored versions, or the pages found. Answers the
  // refusal otherwise.
  static std::optional<std::string> ConvertLinkFollowing(CProfile& item,
                                                         const ProfileValues& before) {
    // The item already carries the new values here; `before` is the snapshot from before the
    // sheet. Kind is changed only when FollowLinks really switched, so an unrelated edit leaves it
    // alone.
    const ProfileValues now = item.Snapshot();
    const bool follows = now.FollowLinks == 1;
    if (now.Kind == kind::kSubject || follows == (before.FollowLinks == 1)) return std::nullopt;
    if (follows) {
      if (now.Kind != kind::kNeverRetrieved)
        return "This Channel keeps versions of its own page, so it cannot start following "
               "links.  Add a new Channel that follows links instead.";
      item.SetKind(kind::kChannelFollowing);
    } else {
      if (now.Kind == kind::kChannelWithPages)
        return "This Channel holds the pages found by following its links, so it cannot stop "
               "following them.  Delete it and add it again without following links.";
      // Only a Channel that follows links but has found no pages gets here, so there is nothing to
      // lose by starting over as never retrieved.
      item.SetKind(kind::kNeverRetrieved);
    }
    return std::nullopt;
  }

  // Leaving out the item itself matters for a Subject, which is its own parent: the recursive
  // deletions below would never end. The answer is a separate list, so callers may remove the
  // children while walking it.
  static std::vector<std::shared_ptr<CProfile>> ChildrenOf(const CWathDoc& doc, int id) {
    std::vector<std::shared_ptr<CProfile>> out;
    for (const auto& item : doc.Items()) {
      auto v = item->Snapshot();
      if (v.ParentId == id && v.Id != id) out.push_back(item);
    }
    return out;
  }

  static void RefreshImage(CWathDoc& doc, const CProfile& item) {
    auto v = item.Snapshot();
    int image = TreeImageOf(v);
    doc.tree_.Post(MsgSetImage{image, image, v.Id});
  }

  // Looks the number up in the current tags each time, because Renumber changes them; a record
  // found earlier by number may since stand for another one.
  static std::shared_ptr<CProfile> VersionRecord(const CWathDoc& doc, int channel, int number) {
    for (const auto& v : doc.OlderVersionsOf(channel))
      if (VersionNumberOf(v->GetVersionTag()) == number) return v;
    return nullptr;
  }

  // Moves version `from` of the Channel to number `to`: file, record and label.
  static void Renumber(CWathDoc& doc, const CProfile& channel, int from, int to) {
    // The file is moved even when no record has this number. The rename replaces whatever is at
    // `to`, so callers must have freed that number first.
    auto record = VersionRecord(doc, channel.GetId(), from);
    RenameQuietly(VersionPath(doc.cache_dir_, channel, from),
                  VersionPath(doc.cache_dir_, channel, to));
    if (!record) return;
    // The label contains the number, so it has to be made anew along with the tag: "03 - [...]"
    // becomes "02 - [...]" with the same time.
    std::string name = OlderVersionName(to, record->GetLastChangeTime());
    record->WithLock([&](ProfileValues& v) {
      v.VersionTag = VersionTagOf(to);
      v.Name = name;
    });
    doc.tree_.Post(MsgSetLabel{name, record->GetId()});
  }

  static void Forget(CWathDoc& doc, int id) {
    doc.tree_.Post(MsgRemoveItem{id});
    doc.RemoveItem(id);
  }

  // Deletes one item that is not an older version being removed on its own:
  // a Subject takes its directory along, another item its stored file.
  static void DeleteOne(CWathDoc& doc, CProfile& item) {
    // From here on EditProperties and DeleteItem refuse the record, as they accept only idle ones.
    item.SetUpdateState(state::kHeld);
    auto v = item.Snapshot();
    if (IsSubject(v) || v.Kind == kind::kSubject) {
      // A Subject placed below another shares its directory: the directory
      // goes only with the last item that uses it.
      const auto items = doc.Items();
      const bool shared = std::any_of(items.begin(), items.end(), [&](const auto& other) {
        return other->GetId() != v.Id && other->GetSubjectDir() == v.SubjectDir;
      });
      // With an empty SubjectDir this would be the cache directory itself, so the removal below
      // also asks for a SubjectDir that is not empty.
      std::string dir = doc.cache_dir_ + v.SubjectDir;
      if (!dir.empty() && dir.back() == '/') dir.pop_back();
      if (!shared && !v.SubjectDir.empty())
        RemoveQuietly(dir);  // empty by now, unless foreign files live there
    } else {
      // An unseen older version counts too, above its Channel.
      if (v.Kind == kind::kUnseen || v.Kind == kind::kOlderUnseen)
        LoseUnseen(doc, UnseenHolderOf(doc, v.Id));
      RemoveQuietly(StoredFilePath(doc.cache_dir_, v));
    }
    // The record goes last: the unseen holder above is looked up by its Id, which needs the record
    // still in the table.
    Forget(doc, v.Id);
  }

  // Depth first; answers false when something below (or the item itself) is
  // being updated, in which case neither it nor its ancestors are deleted.
  static bool DeleteSubtree(CWathDoc& doc, const std::shared_ptr<CProfile>& item) {
    bool all_deleted = true;
    // One busy child does not end the loop. Its idle siblings are still deleted, and only the
    // chain of parents above the busy one stays.
    for (const auto& child : ChildrenOf(doc, item->GetId()))
      if (!DeleteSubtree(doc, child)) all_deleted = false;
    // The state is read after the children are done, since an update may have begun in the
    // meantime.
    if (!all_deleted || item->GetUpdateState() != state::kIdle) return false;
    DeleteOne(doc, *item);
    return true;
  }

  // Deletes whatever DeleteAtExit marks, without questions.
  static void DeleteMarkedSubtree(CWathDoc& doc, const std::shared_ptr<CProfile>& item) {
    if (kind::IsOlderVersion(item->GetKind())) {
      // Each such deletion renumbers the remaining versions. That does not upset a caller walking
      // a list of children, because the Id stays the same and the tag is read afresh.
      doc.DeleteOlderVersion(item->GetId());
      return;
    }
    for (const auto& child : ChildrenOf(doc, item->GetId())) DeleteMarkedSubtree(doc, child);
    DeleteOne(doc, *item);
  }
};

std::shared_ptr<CProfile> SubjectOf(const CWathDoc& doc, std::shared_ptr<CProfile> item) {
  // Climbs from a page or version through its Channel to the nearest Subject. At most eight
  // records are looked at, so a ring of ParentIds in a damaged table cannot hang the search; a
  // missing parent ends it with nullptr too.
  for (int guard = 0; item && guard < 8; ++guard) {
    auto v = item->Snapshot();
    if (v.Kind == kind::kSubject) return item;
    // Its own parent yet not a Subject: there is nowhere further to climb.
    if (IsSubject(v)) return nullptr;
    item = doc.FindItem(v.ParentId);
  }
  return nullptr;
}

// Compares SubjectDir, not ParentId, because pages, Channels and Subjects placed below another can
// share one directory and their file names must not clash. `except` keeps a new record from
// competing with its own value.
std::vector<std::string> ChannelDirsIn(const CWathDoc& doc, const std::string& subject_dir,
                                       int except) {
  std::vector<std::string> used;
  // Read in place: a copy of every record would cost more than the search.
  for (const auto& item : doc.Items()) {
    item->WithLock([&](const ProfileValues& v) {
      if (v.Id != except && v.Kind != kind::kSubject && v.SubjectDir == subject_dir &&
          !v.ChannelDir.empty())
        used.push_back(v.ChannelDir);
    });
  }
  return used;
}

// Resets state, counters and times, and leaves settings such as Location alone. AddItem calls this
// after the sheet, and sets values that differ, such as a Channel's waiting state, only
// afterwards.
void ApplyStartValues(ProfileValues& v, std::int32_t now) {
  v.UpdateState = state::kIdle;
  v.NotifyPending = 0;
  v.CheckStamp.clear();
  v.ScheduleMark = 0;
  v.CreatedTime = now;
  v.SuccessCount = v.FailureCount = v.ConsecutiveFailures = 0;
  v.LastChangeTime = v.LastMonitoredTime = 0;
  v.LastError.clear();
  v.RelevantCount = v.SuccessSinceChange = v.FailureSinceChange = 0;
  v.PublishPending = 0;
}

// cache_dir must end in '/', because names are appended to it directly.
CWathDoc::CWathDoc(UserInterfacePort& ui, TreeMessageSink& tree, const Clock& clock,
                   const SecretBox& secrets, std::string cache_dir)
    : ui_(ui), tree_(tree), clock_(clock), secrets_(secrets), cache_dir_(std::move(cache_dir)) {}

CWathDoc::~CWathDoc() = default;

std::shared_ptr<CProfile> CWathDoc::FindItem(int id) const {
  std::lock_guard guard(lock_);
  return FindLocked(id);
}

// ids_[i] is the Id of items_[i], so the binary search touches no record. With duplicate Ids the
// first one is found.
std::shared_ptr<CProfile> CWathDoc::FindLocked(int id) const {
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it == ids_.end() || *it != id) return nullptr;
  return items_[static_cast<std::size_t>(it - ids_.begin())];
}

std::size_t CWathDoc::ItemCount() const {
  std::lock_guard guard(lock_);
  return items_.size();
}

// Another thread may remove items between ItemCount and this call, so an index past the end
// answers nullptr.
std::shared_ptr<CProfile> CWathDoc::ItemAt(std::size_t index) const {
  std::lock_guard guard(lock_);
  return index < items_.size() ? items_[index] : nullptr;
}

// Copies the pointers, not the records: a caller can add or remove items while looping, but may
// then meet records that have left the table.
std::vector<std::shared_ptr<CProfile>> CWathDoc::Items() const {
  std::lock_guard guard(lock_);
  return items_;
}

int CWathDoc::NewItem() {
  std::lock_guard guard(lock_);
  try {
    // One above the last Id keeps the table sorted by appending alone. Ids 0, 1, 4 give 5; if 5 is
    // then removed, the next new item is 5 again.
    int id = items_.empty() ? 0 : items_.back()->GetId() + 1;
    auto record = std::make_shared<CProfile>(id);
    record->ReportChangesTo(changes_);
    // Room for the Id is made before the other lists change, so the push_back below cannot fail
    // halfway. Growth stays geometric: a full list of 4 gets room for 9, and one with space left
    // is not touched.
    ids_.reserve(ids_.size() + 1 > ids_.capacity() ? 2 * ids_.size() + 1 : ids_.capacity());
    unclassified_.push_back(record);
    try {
      items_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
      // Takes back the first insertion, so that a record is in both lists or in neither.
      unclassified_.pop_back();
      throw;
    }
    ids_.push_back(id);  // room was made above
    changes_->Note(id);
    return id;
  } catch (const std::bad_alloc&) {
    return kNoItem;
  }
}

void CWathDoc::RemoveItem(int id) {
  std::lock_guard guard(lock_);
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (at == ids_.end() || *at != id) return;
  // The position has to be worked out before the erase below, which makes `at` invalid.
  const auto it = items_.begin() + (at - ids_.begin());
  ids_.erase(at);
  const std::shared_ptr<CProfile> gone = *it;
  // A worker may still hold the record; what it changes now is no longer
  // the table's.
  gone->ReportChangesTo(nullptr);
  items_.erase(it);
  changes_->Note(id);
  // Most often the record was made a moment ago: look from the newest.
  if (auto made = std::find(unclassified_.rbegin(), unclassified_.rend(), gone);
      made != unclassified_.rend())
    unclassified_.erase(std::next(made).base());
  if (auto listed = older_versions_.find(gone->GetParentId()); listed != older_versions_.end()) {
    // Without this the index would keep the record alive; a list left empty is dropped with its
    // key.
    std::erase(listed->second, gone);
    if (listed->second.empty()) older_versions_.erase(listed);
  }
}

// Replaces the whole table. Identities are collected once and used for the order check, ids_ and
// the index of older versions, so no record has to be read twice.
void CWathDoc::AdoptLoaded(std::vector<std::shared_ptr<CProfile>> records) {
  std::lock_guard guard(lock_);
  items_ = std::move(records);
  // One look at each record, which joins it to the table: a large table is
  // far beyond the caches, so the records ahead are asked for meanwhile.
  constexpr std::size_t kAhead = 8;
  std::vector<CProfile::Identity> identities;
  identities.reserve(items_.size());
  bool in_order = true;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i + kAhead < items_.size()) items_[i + kAhead]->PrefetchIdentity();
    identities.push_back(items_[i]->JoinTable(changes_));
    // Equal Ids count as in order; only a step downwards calls for sorting.
    if (i > 0 && identities[i].id < identities[i - 1].id) in_order = false;
  }
  // The file is written in Id order; a damaged or foreign file may not be.
  if (!in_order) {
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions so that records and identities can be moved alike: Ids 3, 1, 2 give the
    // order 1, 2, 0. Being stable, it keeps records of the same Id in file order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return identities[a].id < identities[b].id;
    });
    std::vector<std::shared_ptr<CProfile>> sorted_items;
    std::vector<CProfile::Identity> sorted_identities;
    sorted_items.reserve(order.size());
    sorted_identities.reserve(order.size());
    for (const std::size_t i : order) {
      sorted_items.push_back(std::move(items_[i]));
      sorted_identities.push_back(identities[i]);
    }
    items_ = std::move(sorted_items);
    identities = std::move(sorted_identities);
  }
  ids_.clear();
  ids_.reserve(items_.size());
  for (const auto& identity : identities) ids_.push_back(identity.id);
  changes_->NoteEverything();
  // The old lists refer to the former table, so they are emptied before the new records are
  // classified.
  older_versions_.clear();
  unclassified_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) ClassifyLocked(identities[i], items_[i]);
}

// NewItem hands out a record before its ParentId and Kind are set, so sorting it into
// older_versions_ waits until someone asks for older versions.
void CWathDoc::ClassifyNewLocked() const {
  for (const auto& item : unclassified_) {
    const auto identity = item->WithLock([](const ProfileValues& v) {
      return CProfile::Identity{v.Id, v.ParentId, v.Kind};
    });
    ClassifyLocked(identity, item);
  }
  unclassified_.clear();
}

void CWathDoc::ClassifyLocked(const CProfile::Identity& identity,
                              const std::shared_ptr<CProfile>& item) const {
  if (kind::IsOlderVersion(identity.kind) && identity.parent_id != identity.id)
    ListOlderVersionLocked(identity.parent_id, item);
}

// A record can arrive both through classification and through AddOlderVersion; the search keeps it
// from being listed twice.
void CWathDoc::ListOlderVersionLocked(int parent, const std::shared_ptr<CProfile>& item) const {
  auto& listed = older_versions_[parent];
  if (std::find(listed.begin(), listed.end(), item) != listed.end()) return;
  // Table order: by Id, and a record after those of the same Id.
  const int id = item->GetId();
  auto at = std::upper_bound(listed.begin(), listed.end(), id,
                             [](int key, const auto& other) { return key < other->GetId(); });
  listed.insert(at, item);
}

// Lists the record under `parent` directly, which also covers one that was classified before it
// became an older version. An unknown Id is ignored.
void CWathDoc::AddOlderVersion(int parent, int id) {
  std::lock_guard guard(lock_);
  if (auto item = FindLocked(id)) ListOlderVersionLocked(parent, item);
}

std::vector<std::shared_ptr<CProfile>> CWathDoc::OlderVersionsOf(int parent) const {
  std::lock_guard guard(lock_);
  ClassifyNewLocked();
  std::vector<std::shared_ptr<CProfile>> out;
  auto listed = older_versions_.find(parent);
  if (listed == older_versions_.end()) return out;
  for (const auto& item : listed->second) {
    // The list only proposes candidates: ParentId and Kind may have changed since a record was
    // listed, so each is checked again under its own lock.
    const bool older = item->WithLock([&](const ProfileValues& v) {
      return v.ParentId == parent && v.Id != parent && kind::IsOlderVersion(v.Kind);
    });
    if (older) out.push_back(item);
  }
  return out;
}

void CWathDoc::SetModified(bool modified) {
  std::lock_guard guard(lock_);
  modified_ = modified;
}

bool CWathDoc::IsModified() const {
  std::lock_guard guard(lock_);
  return modified_;
}

// Brings freshly loaded records into their starting state and fills the tree. It goes in table
// order, which the insertion rule below relies on.
void CWathDoc::LoadPass() {
  auto items = Items();
  // The record met last as a parent: the Channels of a Subject follow each
  // other in the table, so most look-ups are saved.
  std::shared_ptr<CProfile> last_parent;
  for (const auto& item : items) {
    item->UpgradeRecordVersion();
    struct Facts {
      int id, parent_id, kind;
      bool update_on_startup, visible;
    };
    // Reads the few values needed under one lock, so they belong together, without copying the
    // whole record.
    const Facts v = std::as_const(*item).WithLock([](const ProfileValues& r) {
      return Facts{r.Id, r.ParentId, r.Kind, r.UpdateOnStartup != 0, r.Visible != 0};
    });
    const bool channel_or_page = kind::IsChannelOrPage(v.kind);
    if (v.update_on_startup && channel_or_page) {
      item->SetUpdateState(state::kWaiting);
      if (scheduler_) {
        if (v.visible)
          scheduler_->NoteUpdatesActive();
        else
          scheduler_->NoteStartupHidden();
      }
    } else {
      // Whatever state was saved is dropped; a record stored as held or waiting would otherwise
      // stay closed to editing and deletion.
      item->SetUpdateState(state::kIdle);
    }
    if (channel_or_page && scheduler_) scheduler_->CatchUpDaily(*item);
    item->WithLock([](ProfileValues& r) {
      r.DeleteAtExit = 0;
      r.ScheduleMark = 0;
      // Only the bits in kKeptOnLoad outlast a restart.
      r.NotifyPending &= notify_bit::kKeptOnLoad;
      r.PublishPending = 0;
    });
    const bool subject = v.parent_id == v.id;
    if (!subject && (!last_parent || last_parent->GetId() != v.parent_id))
      last_parent = FindItem(v.parent_id);
    // A Subject is its own parent, so for it the test below asks only for its own visibility.
    // Other items also need a visible parent that exists.
    const auto& parent = subject ? item : last_parent;
    // What the workers made (pages, older versions) they put before its
    // siblings, newest first; in table order, inserting those first as well
    // gives the tree the order it had before the restart.
    const bool made_by_worker =
        v.kind != kind::kSubject && parent && parent->GetKind() != kind::kSubject;
    if (v.visible && parent && parent->GetVisible())
      tree_.Post(MsgInsertItem{v.id, made_by_worker, false});
  }
  // Only tables below 500 items get a scheduler step right away.
  if (items.size() < 500 && scheduler_) scheduler_->PeriodicStep();
}

// The record is made first so that the sheet can edit it in place. Every way out after that must
// remove it again, and the tree hears of it only once all values are set. Answers the new Id or
// kNoItem.
int CWathDoc::AddItem(AddChoice choice, int selected, const PropertySheet& sheet,
                      const CaptureSource& capture) {
  const std::int32_t now = static_cast<std::int32_t>(clock_.Now());
  if (choice == AddChoice::CreateSubject) {
    int id = NewItem();
    if (id == kNoItem) return kNoItem;
    auto record = FindItem(id);
    record->ResetUnseen();
    if (!sheet(*record, SheetMode::Subject)) {
      RemoveItem(id);
      return kNoItem;
    }
    // Made after the sheet because the directory takes its name from what was entered there.
    std::string dir = MakeSubjectDir(cache_dir_, record->GetName());
    if (dir.empty()) {
      ui_.Tell("Unable to add this subject. Too many subjects with the same name.",
               MessageIcon::Warning);
      RemoveItem(id);
      return kNoItem;
    }
    record->WithLock([&](ProfileValues& v) {
      v.SubjectDir = dir;
      ApplyStartValues(v, now);
      // These two values mark a top-level Subject for SubjectOf and IsSubject.
      v.ParentId = v.Id;
      v.Kind = kind::kSubject;
    });
    SetModified();
    tree_.Post(MsgInsertItem{id, false, true});
    tree_.Post(MsgRefreshStatus{});
    return id;
  }

  auto chosen = FindItem(selected);
  if (!chosen || ItemCount() == 0) {
    if (choice == AddChoice::CaptureFromBrowser)
      ui_.Tell("Please add a subject before capturing a Channel from the browser.");
    return kNoItem;
  }
  if (kind::IsOlderVersion(chosen->GetKind())) return kNoItem;  // the choice is not offered
  // Any Channel or page may be selected; the new Channel goes directly below the Subject found
  // above it.
  auto subject = SubjectOf(*this, chosen);
  if (!subject) return kNoItem;
  if (subject->GetLockDelete() || subject->GetLockModify()) {
    ui_.Tell("This has been predefined for you and cannot be modified.");
    return kNoItem;
  }
  int id = NewItem();
  if (id == kNoItem) return kNoItem;
  auto record = FindItem(id);
  // The Subject's properties serve as defaults. A manual definition then clears the location and
  // link settings, while a capture keeps the link settings and brings its own name and location.
  CopyProfileProperties(*subject, *record);
  if (choice == AddChoice::DefineManually) {
    record->WithLock([](ProfileValues& v) {
      v.Location.clear();
      v.FollowLinks = v.LinkDepth = v.FollowExternalLinks = v.ScheduleNewPages = 0;
    });
  } else {
    record->SetName(capture.title);
    record->SetLocation(capture.location);
  }
  record->ResetUnseen();
  if (!sheet(*record, SheetMode::Channel)) {
    RemoveItem(id);
    return kNoItem;
  }
  const int subject_id = subject->GetId();
  // Taken after the sheet, so the Kind, the directory and the extension follow what the user
  // entered.
  auto v = record->Snapshot();
  const int new_kind = v.FollowLinks ? kind::kChannelFollowing : kind::kNeverRetrieved;
  auto channel_dir = MakeChannelDir(v.Name, new_kind, ChannelDirsIn(*this, v.SubjectDir, id));
  if (!channel_dir) {
    ui_.Tell("Unable to add this Channel. Too many Channels with the same name in this subject.",
             MessageIcon::Warning);
    RemoveItem(id);
    return kNoItem;
  }
  const std::string source_ext = SourceExtOf(v.Location);
  record->WithLock([&](ProfileValues& r) {
    ApplyStartValues(r, now);
    r.ParentId = subject_id;
    r.Kind = new_kind;
    r.ChannelDir = *channel_dir;
    r.SourceExt = source_ext;
    // A visible ".txt" source gets the stored extension ".htm", while an invisible one keeps
    // ".txt".
    r.FileExt = r.Visible ? FileExtOf(source_ext) : source_ext;
    r.VersionTag = "00";
    r.LastVersionTag = "00";
    // Has to follow ApplyStartValues, which sets the state to idle; the scheduler step below
    // should find the Channel waiting.
    r.UpdateState = state::kWaiting;
  });
  SetModified();
  if (scheduler_) {
    if (v.Visible) scheduler_->NoteUpdatesActive();
    scheduler_->PeriodicStep();
  }
  tree_.Post(MsgInsertItem{id, false, true});
  tree_.Post(MsgRefreshStatus{});
  return id;
}

bool CWathDoc::EditProperties(int selected, const PropertySheet& sheet) {
  auto item = FindItem(selected);
  if (!item) {
    ui_.Tell("No properties to modify.");
    return false;
  }
  // Serves the checks below and is also the undo copy if the change is refused.
  auto v = item->Snapshot();
  if (v.LockModify) {
    ui_.Tell("The properties have been predefined for you and cannot be modified.");
    return false;
  }
  if (v.UpdateState != state::kIdle) {
    ui_.Tell("This Channel is being updated.  Its properties cannot be modified.");
    return false;
  }
  if (v.Kind >= kind::kOlderUnseen) {
    ui_.Tell("Properties for older versions cannot be modified.");
    return false;
  }
  // Held while the sheet is open, so a second edit or a deletion is turned away. All paths below
  // lead to the line that sets it idle again.
  item->SetUpdateState(state::kHeld);
  const bool accepted =
      sheet(*item, v.Kind == kind::kSubject ? SheetMode::Subject : SheetMode::Channel);
  const auto refusal = accepted ? Impl::ConvertLinkFollowing(*item, v) : std::nullopt;
  if (refusal) {
    // Refused as a whole: the record is as it was before the sheet.
    item->WithLock([&](ProfileValues& r) {
      r = v;
      // The snapshot was taken while idle, so restoring it alone would end the hold too early.
      r.UpdateState = state::kHeld;
    });
    ui_.Tell(*refusal, MessageIcon::Warning);
  } else if (accepted) {
    std::string location = item->GetLocation();
    item->WithLock([&](ProfileValues& r) {
      r.ScheduleMark = 0;
      r.SourceExt = SourceExtOf(location);
      // A new location may well exist where the old one was not found.
      if (location != v.Location) r.PageFound = 1;
    });
    SetModified();
    tree_.Post(MsgSetLabel{item->GetName(), selected});
  }
  item->SetUpdateState(state::kIdle);
  Impl::RefreshImage(*this, *item);
  tree_.Post(MsgRefreshStatus{});
  return accepted && !refusal;
}

void CWathDoc::DeleteItem(int selected) {
  auto item = FindItem(selected);
  if (!item) {
    ui_.Tell("Nothing to delete.");
    return;
  }
  auto v = item->Snapshot();
  if (v.LockDelete) {
    ui_.Tell("This has been predefined for you and cannot be deleted.");
    return;
  }
  if (v.UpdateState != state::kIdle) {
    ui_.Tell("This Web page is being updated and cannot be deleted.");
    return;
  }
  // The name is cut so that a very long one cannot swell the question.
  const std::string question = "Are you sure you want to delete\n" +
                               CutToCharacters(v.Name, kItemNameCharacters) +
                               "\nand all of its content?";
  if (!ui_.AskYesNo(question, "Delete Confirmation")) return;
  if (kind::IsOlderVersion(v.Kind)) {
    // Has to come before the deletion, as the holder is found through the version's Id.
    if (v.Kind == kind::kOlderUnseen) LoseUnseen(*this, UnseenHolderOf(*this, v.Id));
    DeleteOlderVersion(v.Id);
  } else if (!Impl::DeleteSubtree(*this, item)) {
    ui_.Tell("Some Channels are being updated and cannot be deleted.");
  }
  // Set even after a refusal, since idle parts of the subtree may be gone already.
  SetModified();
}

// Closes the gap a version leaves. With 01 to 04, deleting 02 moves 03 to 02 and 04 to 03, and
// LastVersionTag becomes "03". The unseen count is not changed here.
void CWathDoc::DeleteOlderVersion(int version) {
  auto record = FindItem(version);
  if (!record) return;
  auto v = record->Snapshot();
  auto channel = FindItem(v.ParentId);
  const int n = VersionNumberOf(v.VersionTag);
  Impl::Forget(*this, v.Id);
  RemoveQuietly(StoredFilePath(cache_dir_, v));
  if (!channel || n < 1) return;
  const int last = VersionNumberOf(channel->GetLastVersionTag());
  // Goes upwards so that each move lands on the number just freed; the other way round would
  // overwrite files.
  for (int m = n + 1; m <= last; ++m) Impl::Renumber(*this, *channel, m, m - 1);
  if (last >= 1) channel->SetLastVersionTag(VersionTagOf(last - 1));
  SetModified();
}

void CWathDoc::MakeVersionCurrent(int selected) {
  auto version = FindItem(selected);
  if (ItemCount() == 0 || !version) {
    ui_.Tell("No Channels to make current.  Your list is empty.");
    return;
  }
  auto v = version->Snapshot();
  // Kinds up to kSeen are not older versions.
  if (v.Kind <= kind::kSeen) {
    ui_.Tell("Please select an older version to make current.");
    return;
  }
  auto channel = FindItem(v.ParentId);
  if (!channel) return;
  if (channel->GetUpdateState() != state::kIdle) {
    ui_.Tell("Current Channel is being updated.  Cannot make this older version current.");
    return;
  }
  // Keeps the Channel from being edited or deleted while the question is open; every return from
  // here on must set it idle again.
  channel->SetUpdateState(state::kHeld);
  const std::string question = "Do you want to make this version:\n" + v.Name +
                               "\nthe most current version of\n" + channel->GetName() +
                               "\nNote:  All more recent versions will be deleted.";
  if (!ui_.AskYesNo(question, "Make Older Version Most Current")) {
    channel->SetUpdateState(state::kIdle);
    return;
  }
  const int n = VersionNumberOf(v.VersionTag);
  const int last = VersionNumberOf(channel->GetLastVersionTag());
  if (n < 1) {
    channel->SetUpdateState(state::kIdle);
    return;
  }

  // Unseen updates counted with the Subject before and after: the Channel
  // itself and the versions that go away (the chosen one's state moves into
  // the Channel).
  int unseen_before = channel->GetKind() == kind::kUnseen ? 1 : 0;
  for (int k = 1; k <= n; ++k)
    if (auto record = Impl::VersionRecord(*this, channel->GetId(), k))
      if (record->GetKind() == kind::kOlderUnseen) ++unseen_before;

  channel->WithLock([&](ProfileValues& c) {
    c.LastChangeTime = v.LastChangeTime;
    c.CheckStamp = v.CheckStamp;
    c.ScheduleMark = v.ScheduleMark;
    // An older version's Kind lies four above the matching Kind of a current one, so seen or
    // unseen carries over.
    c.Kind = v.Kind - 4;
  });
  const int unseen_after = channel->GetKind() == kind::kUnseen ? 1 : 0;
  const int holder = channel->GetParentId();
  // If the Channel and versions 1 and 2 are unseen and 2 is chosen, there were three before and
  // one remains, so the count drops by two.
  for (int i = unseen_after; i < unseen_before; ++i) LoseUnseen(*this, holder);
  Impl::RefreshImage(*this, *channel);

  RemoveQuietly(VersionPath(cache_dir_, *channel, 0));
  // The chosen file takes the place of the current one, which is why the loop below skips file n.
  RenameQuietly(VersionPath(cache_dir_, *channel, n), VersionPath(cache_dir_, *channel, 0));
  for (int k = 1; k <= n; ++k) {
    if (k != n) RemoveQuietly(VersionPath(cache_dir_, *channel, k));
    // Records 1 to n must be gone before the renumbering, or two records would carry the same tag
    // and VersionRecord could pick the wrong one.
    if (auto record = Impl::VersionRecord(*this, channel->GetId(), k))
      Impl::Forget(*this, record->GetId());
  }
  // With n = 2 and last = 5, versions 3, 4, 5 become 1, 2, 3 and LastVersionTag "03". Going
  // upwards, each target number is already free.
  for (int m = n + 1; m <= last; ++m) Impl::Renumber(*this, *channel, m, m - n);
  // A last tag that is unreadable or below n would give a negative number, for which VersionTagOf
  // throws.
  channel->SetLastVersionTag(VersionTagOf(std::max(last - n, 0)));
  channel->SetUpdateState(state::kIdle);
  SetModified();
}

void CWathDoc::DeleteMarkedItems() {
  bool any = false;
  for (const auto& item : Items()) {
    // The list is a copy, so an item may already have gone with a marked parent; the look-up skips
    // it.
    if (!FindItem(item->GetId()) || !item->GetDeleteAtExit()) continue;
    Impl::DeleteMarkedSubtree(*this, item);
    any = true;
  }
  if (any) SetModified();
}

}  // namespace tl
