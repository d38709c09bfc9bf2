#include "model/export_import.h"

#include <algorithm>
#include <filesystem>

#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/export_file.h"
#include "model/unique_name.h"

namespace tl {

namespace {

constexpr const char* kCannotOpen = "Cannot open file for import!";
constexpr const char* kAddSubjectFirst = "Please add/import a subject before importing a Channel.";
constexpr const char* kWrongLocation =
    "Can't import this file at this location in your list.\r\nPlease select a channel first.";
constexpr const char* kNotAllImported = "Problem with import file.  Not all items were imported.";

// The deepest links a Channel follows; a file cannot ask for more.
constexpr int kMaxLinkDepth = 3;

bool IsTopLevel(const ProfileValues& v) { return v.ParentId == v.Id; }

// The Names the new item must differ from: the top-level Subjects for a new
// one, else the other children of the parent.
std::vector<std::string> SiblingNames(const CWathDoc& doc, ImportWay way, int parent) {
  std::vector<std::string> names;
  for (const auto& item : doc.Items()) {
    item->WithLock([&](const ProfileValues& v) {
      const bool sibling =
          way == ImportWay::kNewSubject ? IsTopLevel(v) : v.ParentId == parent && v.Id != parent;
      if (sibling) names.push_back(v.Name);
    });
  }
  return names;
}

// The Kind of an imported Channel: a Channel with links starts without pages,
// any other starts never retrieved. nullopt for Kinds no Channel has.
std::optional<int> ChildKindOf(int file_kind) {
  if (file_kind >= kind::kNeverRetrieved) return kind::kNeverRetrieved;
  if (kind::IsChannelWithLinks(file_kind)) return kind::kChannelFollowing;
  return std::nullopt;
}

void PostInsert(CWathDoc& doc, const ProfileValues& v) {
  auto parent = IsTopLevel(v) ? nullptr : doc.FindItem(v.ParentId);
  const bool parent_visible = IsTopLevel(v) || (parent && parent->GetVisible());
  if (v.Visible && parent_visible) doc.tree().Post(MsgInsertItem{v.Id, false, false});
  doc.tree().Post(MsgRefreshStatus{});
}

// A further record of a file goes below the item made from the first one: a
// Subject as a Subject below it, anything else as its Channel.
ImportWay WayOfFurther(const CProfile& record) {
  return record.GetKind() == kind::kSubject ? ImportWay::kSubjectBelow : ImportWay::kChildOf;
}

// The ChannelDir values in use in one Subject directory, collected once for
// all the further records of one file: collecting them anew for each record
// would make a large file slow to import.
struct ChannelDirCache {
  std::string subject_dir;
  ChannelDirsInUse used;
  bool filled = false;
};

void RenameToMarker(const std::filesystem::path& profile, const std::filesystem::path& marker) {
  RenameQuietly(profile.string(), marker.string());
}

int AddRecord(CWathDoc& doc, const CProfile& record, ImportWay way, int parent,
              const ImportedItemOptions& options, ChannelDirCache* cache) {
  const ProfileValues source = record.Snapshot();
  std::shared_ptr<CProfile> parent_item;
  if (way != ImportWay::kNewSubject) {
    parent_item = doc.FindItem(parent);
    if (!parent_item) return CWathDoc::kNoItem;
  }
  int new_kind = kind::kSubject;
  if (way == ImportWay::kChildOf) {
    const auto child_kind = ChildKindOf(source.Kind);
    if (!child_kind) return CWathDoc::kNoItem;
    new_kind = *child_kind;
  }
  const std::string name =
      options.unique_name ? UniqueName(source.Name, SiblingNames(doc, way, parent)) : source.Name;

  const int id = doc.NewItem();
  if (id == CWathDoc::kNoItem) return CWathDoc::kNoItem;
  auto item = doc.FindItem(id);
  CopyProfileProperties(record, *item);
  item->WithLock([&](ProfileValues& v) {
    // The file's names of stored files are not ours: other threads may look
    // at them.
    v.SubjectDir.clear();
    v.ChannelDir.clear();
  });
  // Old records pass the upgrade first, so that what follows sees the
  // fields (Visible) as this version has them.
  item->UpgradeRecordVersion();
  // An imported Administrative item runs command files from elsewhere: it
  // waits until the user allows it, whatever the file says.
  item->SetCommandFileHeld(item->GetVisible() == 0 ? 1 : 0);

  // Names of stored files come from this tree, never from the file.
  std::string subject_dir;
  std::optional<std::string> channel_dir;
  switch (way) {
    case ImportWay::kNewSubject:
      subject_dir = MakeSubjectDir(doc.cache_dir(), name);
      break;
    case ImportWay::kSubjectBelow:
      subject_dir = parent_item->GetSubjectDir();
      break;
    case ImportWay::kChildOf:
      subject_dir = parent_item->GetSubjectDir();
      if (cache) {
        if (!cache->filled || cache->subject_dir != subject_dir)
          *cache = {subject_dir, ChannelDirsInUse(ChannelDirsIn(doc, subject_dir, id)), true};
        // A Channel imported with links has no pages yet: its name is numbered.
        channel_dir = cache->used.MakeNumbered(name);
        if (channel_dir) cache->used.Add(*channel_dir);
      } else {
        channel_dir = MakeChannelDir(name, new_kind, ChannelDirsIn(doc, subject_dir, id));
      }
      break;
  }
  if (subject_dir.empty() || (way == ImportWay::kChildOf && !channel_dir)) {
    doc.RemoveItem(id);
    return CWathDoc::kNoItem;
  }

  const auto now = static_cast<std::int32_t>(doc.clock().Now());
  item->WithLock([&](ProfileValues& v) {
    ApplyStartValues(v, now);
    v.UnseenChildren = 0;
    // The file's own texts for the item; the copy of properties leaves them
    // out because a new Channel does not take them from its Subject.
    v.Description = source.Description;
    v.InChannelGuide = source.InChannelGuide ? 1 : 0;
    v.Name = name;
    v.LinkDepth = std::clamp(v.LinkDepth, 0, kMaxLinkDepth);
    v.KeepVersions = std::clamp(v.KeepVersions, 0, kMaxOlderVersions);
    v.Kind = new_kind;
    v.SubjectDir = subject_dir;
    if (way == ImportWay::kChildOf) {
      v.ParentId = parent;
      v.ChannelDir = *channel_dir;
      v.SourceExt = SourceExtOf(v.Location);
      v.FileExt = v.Visible ? FileExtOf(v.SourceExt) : v.SourceExt;
      v.VersionTag = "00";
      v.LastVersionTag = "00";
    } else {
      v.ParentId = way == ImportWay::kNewSubject ? id : parent;
      // A Subject has no stored file of its own.
      v.ChannelDir.clear();
      v.VersionTag.clear();
      v.LastVersionTag.clear();
      v.SourceExt.clear();
      v.FileExt.clear();
    }
  });
  doc.SetModified();
  if (!options.initial_profile) PostInsert(doc, item->Snapshot());
  return id;
}

}  // namespace

int AddImportedItem(CWathDoc& doc, const CProfile& record, ImportWay way, int parent,
                    const ImportedItemOptions& options) {
  return AddRecord(doc, record, way, parent, options, nullptr);
}

std::vector<int> ImportRecords(CWathDoc& doc, const std::vector<std::shared_ptr<CProfile>>& records,
                               int selected, const ImportPlacementDialog& dialog) {
  std::vector<int> added;
  if (records.empty()) return added;
  UserInterfacePort& ui = doc.ui();
  const CProfile& first = *records.front();
  const int first_kind = first.GetKind();
  const bool empty_tree = doc.ItemCount() == 0;
  const auto selection = doc.FindItem(selected);
  const int selected_kind = selection ? selection->GetKind() : 0;
  const ImportedItemOptions options{.unique_name = true};

  int made = CWathDoc::kNoItem;
  if (first_kind == kind::kSubject) {
    const char* failure = "Unable to import subject.  Too many subjects with the same name.";
    ImportChoice choice = ImportChoice::CreateSubject;
    // Without a selection, or with one that no Subject can go below, the
    // Subject goes to the top level at once.
    if (!empty_tree && selection && selected_kind <= kind::kChannelFollowing) {
      const auto answer = dialog ? dialog() : std::optional(ImportChoice::CreateSubject);
      if (!answer) return added;
      choice = *answer;
      failure = "Unable to import this subject.  Too many subjects with the same name.";
    }
    if (choice == ImportChoice::BelowSelection) {
      made = AddImportedItem(doc, first, ImportWay::kSubjectBelow, selection->GetId(), options);
    } else {
      made = AddImportedItem(doc, first, ImportWay::kNewSubject, CWathDoc::kNoItem, options);
      if (made == CWathDoc::kNoItem) ui.Tell(failure, MessageIcon::Warning);
    }
  } else if (kind::IsChannelOrPage(first_kind)) {
    if (empty_tree) {
      ui.Tell(kAddSubjectFirst);
      return added;
    }
    // A Channel belongs to a Subject: the selected one, or the one above the
    // selected Channel or page.
    std::shared_ptr<CProfile> subject;
    if (selection && (selected_kind == kind::kSubject || kind::IsChannelOrPage(selected_kind)))
      subject = SubjectOf(doc, selection);
    if (!subject) {
      ui.Tell(kWrongLocation);
      return added;
    }
    if (subject->GetLockDelete() || subject->GetLockModify()) {
      ui.Tell("This has been predefined for you and cannot be modified.");
      return added;
    }
    made = AddImportedItem(doc, first, ImportWay::kChildOf, subject->GetId(), options);
  } else {
    ui.Tell("Can't import file.  Missing information.", MessageIcon::Warning);
    return added;
  }
  if (made == CWathDoc::kNoItem) {
    ui.Tell("Can't import this file.", MessageIcon::Warning);
    return added;
  }
  added.push_back(made);

  ChannelDirCache cache;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const int id = AddRecord(doc, *records[i], WayOfFurther(*records[i]), made, {}, &cache);
    if (id == CWathDoc::kNoItem) {
      ui.Tell(kNotAllImported, MessageIcon::Warning);
      break;
    }
    added.push_back(id);
  }
  return added;
}

std::vector<int> ImportFile(CWathDoc& doc, const SecretBox& secrets, const std::string& path,
                            int selected, const ImportPlacementDialog& dialog) {
  const auto bytes = ReadImportFileBytes(path);
  if (!bytes) {
    doc.ui().Tell(kCannotOpen, MessageIcon::Warning);
    return {};
  }
  return ImportRecords(doc, ReadExportFile(*bytes, secrets), selected, dialog);
}

void ImportInitialProfiles(CWathDoc& doc, const SecretBox& secrets) {
  namespace fs = std::filesystem;
  std::vector<fs::path> profiles;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(doc.cache_dir(), error)) {
    std::error_code ignored;
    if (entry.path().extension() == ".ipr" && entry.is_regular_file(ignored))
      profiles.push_back(entry.path());
  }
  std::sort(profiles.begin(), profiles.end());

  const ImportedItemOptions subject_options{.unique_name = true, .initial_profile = true};
  const ImportedItemOptions child_options{.initial_profile = true};
  for (const fs::path& profile : profiles) {
    fs::path marker = profile;
    marker.replace_extension(".ipb");
    std::error_code ignored;
    if (fs::exists(marker, ignored)) {
      // Imported before: the new file only takes the marker's place.
      RemoveQuietly(marker.string());
      RenameToMarker(profile, marker);
      continue;
    }
    const auto bytes = ReadImportFileBytes(profile.string());
    if (!bytes) {
      doc.ui().Tell(kCannotOpen, MessageIcon::Warning);
    } else {
      const auto records = ReadExportFile(*bytes, secrets);
      if (!records.empty() && records.front()->GetKind() == kind::kSubject) {
        const int subject = AddImportedItem(doc, *records.front(), ImportWay::kNewSubject,
                                            CWathDoc::kNoItem, subject_options);
        if (subject == CWathDoc::kNoItem) {
          // The file stays as it is, to be tried again at the next start.
          doc.ui().Tell("Unable to add an initial channel.  Too many channels with the same name.",
                        MessageIcon::Warning);
          doc.ui().Tell("Unable to import initial channel.  Too many channels with the same name.",
                        MessageIcon::Warning);
          return;
        }
        ChannelDirCache cache;
        for (std::size_t i = 1; i < records.size(); ++i) {
          if (AddRecord(doc, *records[i], WayOfFurther(*records[i]), subject, child_options,
                        &cache) == CWathDoc::kNoItem) {
            doc.ui().Tell(kNotAllImported, MessageIcon::Warning);
            break;
          }
        }
      }
    }
    RenameToMarker(profile, marker);
  }
}

std::vector<int> HeldCommandFileItems(const CWathDoc& doc) {
  std::vector<int> held;
  for (const auto& item : doc.Items())
    if (item->GetCommandFileHeld() != 0) held.push_back(item->GetId());
  return held;
}

bool AllowCommandFiles(CWathDoc& doc, int id) {
  auto item = doc.FindItem(id);
  if (!item || item->GetCommandFileHeld() == 0) return false;
  item->SetCommandFileHeld(0);
  doc.SetModified();
  return true;
}

std::string AllowCommandFilesQuestion(const CProfile& item) {
  const ProfileValues v = item.Snapshot();
  return "The imported item \"" + v.Name + "\" fetches command files from\r\n" + v.Location +
         "\r\nand runs them. Command files can show messages, download files and change files in "
         "the program's directories.\r\n\r\nAllow this item to run its command files?";
}

}  // namespace tl
