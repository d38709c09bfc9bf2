// CWathDoc: the document. Owns every item record in one table ordered by Id,
// the tree order, the modified flag, and the structural commands on the tree.
//
// Threads: table access (FindItem, ItemAt, NewItem, RemoveItem, Items,
// OlderVersionsOf, AddOlderVersion) takes the document lock (and, inside it,
// a record's own lock) and may be called from any thread; records are shared
// so a worker holding one survives its removal. The commands run on the
// front end's thread; they talk to the user only through the port and never
// while holding a lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/ui_port.h"
#include "model/ports.h"
#include "model/profile.h"
#include "model/profile_file.h"
#include "model/tree_order.h"

namespace tl {

class SecretBox;

// The property sheet as the front end shows it: fills the record and answers
// true for OK, false for Cancel.
enum class SheetMode { Subject, Channel };
using PropertySheet = std::function<bool(CProfile& record, SheetMode mode)>;

enum class AddChoice { CreateSubject, CaptureFromBrowser, DefineManually };

struct CaptureSource {  // the browser's current page for "Capture Channel from Browser"
  std::string title;
  std::string location;
};

struct CacheReconciliation {
  int refetched = 0;  // items whose current version file was missing
  int removed = 0;    // version files that no record named
};

class CWathDoc {
 public:
  CWathDoc(UserInterfacePort& ui, TreeMessageSink& tree, const Clock& clock,
           const SecretBox& secrets, std::string cache_dir);
  ~CWathDoc();

  void AttachScheduler(SchedulerHooks* hooks) { scheduler_ = hooks; }

  // Item table.
  std::shared_ptr<CProfile> FindItem(int id) const;
  std::size_t ItemCount() const;
  std::shared_ptr<CProfile> ItemAt(std::size_t index) const;
  std::vector<std::shared_ptr<CProfile>> Items() const;  // table order
  int NewItem();                                         // the new Id, or kNoItem
  void RemoveItem(int id);
  static constexpr int kNoItem = -1000;
  // Every record of the table reports here when its schedule fields change;
  // adding, removing and loading records are noted too.
  RecordChanges& changes() { return *changes_; }

  // The older versions (Kind 11 and 13) of a Channel or page, in table
  // order, without walking the table: the document keeps them by the Id of
  // the item they belong to. Each one answered is an older version of
  // `parent` at the time of the call.
  std::vector<std::shared_ptr<CProfile>> OlderVersionsOf(int parent) const;
  // Enters `id`, which has just become an older version of `parent`: for
  // the code that makes one while other threads may look (a record made
  // otherwise counts as what it is when it is next looked for).
  void AddOlderVersion(int parent, int id);

  void SetModified(bool modified = true);
  bool IsModified() const;

  // Kept in step with the tree by the tree model, which applies the insert
  // and remove messages on the front end's thread.
  TreeOrder& tree_order() { return tree_order_; }
  const std::string& cache_dir() const { return cache_dir_; }
  UserInterfacePort& ui() { return ui_; }
  TreeMessageSink& tree() { return tree_; }
  const Clock& clock() const { return clock_; }

  // Profile file in cache_dir: "Marrowv.prf" and its backup "Marrowv.prb".
  std::string ProfilePath() const;
  std::string BackupPath() const;
  // Opens or creates the profile and reads it into the table; false when the
  // file could not be created or closed (the message was shown; the caller
  // ends the process with exit status 1).
  bool OpenProfile();
  // Reads the profile as last saved into the table and writes nothing, not
  // even a damaged copy: for a reader while another process holds the
  // working directory. A read error is shown.
  void ReadSavedProfile();
  // Writes the profile when modified; false when writing failed (the
  // modified flag then stays set).
  bool SaveProfile();

  // The backup copy exists while the system runs. At start-up a backup left
  // behind means the last run ended improperly: the warning is shown, and
  // the profile is kept when it loads whole; otherwise a whole backup
  // replaces it, the damaged profile kept aside first. Then a profile that
  // loads whole becomes the new backup (a damaged one never does). Answers
  // whether the last run ended improperly.
  bool RecoverFromBackup();
  void RemoveBackup();
  // False after an OpenProfile whose file did not load whole: the error was
  // shown and the file kept aside; saving would lose what it still holds.
  // A save makes it true again (the command line never saves then).
  bool LoadedWhole() const { return loaded_whole_; }
  // Keeps `bytes` of a damaged profile beside it as
  // "Marrowv.prf.damaged-YYYYMMDD-HHMMSS", never overwriting an earlier copy
  // and not again when one with the same bytes is kept. Answers its path, or
  // "" when it could not be written.
  std::string KeepDamagedProfile(const std::string& bytes);

  // Makes the cache agree with the records after an improper end (run by
  // OpenProfile then): an item whose current version file is missing loses
  // its stored response header, so its next update retrieves the page
  // afresh (its older versions stay); files in the Subjects' directories
  // that are named like stored versions but belong to no record are
  // removed. Tells the user the figures when there were any.
  CacheReconciliation ReconcileCache();

  // Takes records read from a profile as the table (ordered by Id).
  void AdoptLoaded(std::vector<std::shared_ptr<CProfile>> records);

  void LoadPass();

  // Commands. `selected` is the selected item's Id, or kNoItem. The sheet
  // changes the record only when it answers OK.
  // AddItem answers the new Id, or kNoItem when nothing was added.
  int AddItem(AddChoice choice, int selected, const PropertySheet& sheet,
              const CaptureSource& capture = {});
  // EditProperties answers true when the edit took effect.
  bool EditProperties(int selected, const PropertySheet& sheet);
  void DeleteItem(int selected);
  void MakeVersionCurrent(int selected);
  void DeleteMarkedItems();

  // Deletes older version `version` (its Id) of its Channel or page.
  void DeleteOlderVersion(int version);

 private:
  struct Impl;
  UserInterfacePort& ui_;
  TreeMessageSink& tree_;
  const Clock& clock_;
  const SecretBox& secrets_;
  std::string cache_dir_;
  SchedulerHooks* scheduler_ = nullptr;
  TreeOrder tree_order_;

  // Under lock_, for OlderVersionsOf. A record keeps its ParentId from
  // when it is made, and only the rotation turns one into an older version
  // (and enters it then), so the lists stay whole; a listed record that has
  // changed since is left out when answered.
  void ClassifyNewLocked() const;
  void ClassifyLocked(const CProfile::Identity& identity,
                      const std::shared_ptr<CProfile>& item) const;
  void ListOlderVersionLocked(int parent, const std::shared_ptr<CProfile>& item) const;
  std::shared_ptr<CProfile> FindLocked(int id) const;

  mutable std::recursive_mutex lock_;  // the document lock
  std::vector<std::shared_ptr<CProfile>> items_;
  // The Ids of items_, in the same order: an item's Id never changes while
  // it is in the table, and finding one must not take every record's lock
  // on the way.
  std::vector<int> ids_;
  // Older-version records in the table by the Id of the item they belong
  // to, each list in table order.
  mutable std::unordered_map<int, std::vector<std::shared_ptr<CProfile>>> older_versions_;
  // Records made or loaded since the last lookup, not sorted in yet.
  mutable std::vector<std::shared_ptr<CProfile>> unclassified_;
  const std::shared_ptr<RecordChanges> changes_ = std::make_shared<RecordChanges>();
  bool modified_ = false;
  bool loaded_whole_ = true;
  bool ended_improperly_ = false;
  // The profile as RecoverFromBackup read it, for OpenProfile.
  std::optional<std::string> startup_bytes_;
  std::optional<ProfileReadResult> startup_read_;
  // RecoverFromBackup left the backup holding startup_bytes_.
  bool startup_backed_up_ = false;

  friend struct Impl;
};

// Helpers shared by the commands that add items (Add, import).

// The Subject above `item` (the item itself when it is one), or nullptr when
// its parents lead to none.
std::shared_ptr<CProfile> SubjectOf(const CWathDoc& doc, std::shared_ptr<CProfile> item);

// The ChannelDir values that the items in `subject_dir` use, leaving out the
// item `except`: what a new ChannelDir must differ from.
std::vector<std::string> ChannelDirsIn(const CWathDoc& doc, const std::string& subject_dir,
                                       int except);

// The values every newly added item starts with: idle, nothing pending,
// statistics from zero, created `now`.
void ApplyStartValues(ProfileValues& v, std::int32_t now);

}  // namespace tl
