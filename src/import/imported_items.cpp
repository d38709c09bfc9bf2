#include "import/imported_items.h"

#include "base/text_limit.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/property_checks.h"

namespace tl {

namespace {

// Names come from outside files (a file name may even hold a line break);
// control characters become blanks so a name stays one line wherever it is
// shown.
std::string ItemName(std::string_view name) {
  return CutToCharacters(BlankControlCharacters(name), kItemNameCharacters);
}

}  // namespace

ImportedItems::ImportedItems(CWathDoc& doc) : doc_(doc), subject_dirs_(doc.cache_dir()) {
  for (const auto& item : doc_.Items()) dirs_in_use_.insert(item->GetSubjectDir());
}

std::optional<int> ImportedItems::AddSubject(std::string_view name) {
  if (exhausted_) return std::nullopt;
  const std::string cut = ItemName(name);
  std::string dir = subject_dirs_.Make(cut);
  if (dir.empty()) {
    // A Subject without a directory would keep its Channels' files in the
    // cache directory itself, and deleting it would aim at that directory.
    if (!told_subject_) {
      told_subject_ = true;
      doc_.ui().Tell("Unable to add this subject. Too many subjects with the same name.",
                     MessageIcon::Warning);
    }
    return std::nullopt;
  }
  const int id = doc_.NewItem();
  if (id == CWathDoc::kNoItem) {
    exhausted_ = true;
    RemoveQuietly(doc_.cache_dir() + dir.substr(0, dir.size() - 1));
    return std::nullopt;
  }
  const auto now = static_cast<std::int32_t>(doc_.clock().Now());
  doc_.FindItem(id)->WithLock([&](ProfileValues& v) {
    ApplyStartValues(v, now);
    v.ParentId = v.Id;
    v.Kind = kind::kSubject;
    v.Name = cut;
    v.SubjectDir = dir;
    v.UnseenChildren = 0;
  });
  // A fresh directory normally holds nobody's files; a record may still name
  // it when the directory was removed behind the program's back.
  SubjectFiles files{dir, dirs_in_use_.contains(dir)
                              ? ChannelDirsInUse(ChannelDirsIn(doc_, dir, id))
                              : ChannelDirsInUse()};
  subjects_.emplace(id, std::move(files));
  Announce(id);
  return id;
}

bool ImportedItems::AddChannel(int subject, std::string_view name, std::string_view location) {
  auto files = subjects_.find(subject);
  if (exhausted_ || files == subjects_.end()) return false;
  const std::string cut = ItemName(name);
  const std::optional<std::string> channel_dir = files->second.used.MakeNumbered(cut);
  if (!channel_dir) {
    if (!told_channel_) {
      told_channel_ = true;
      doc_.ui().Tell(
          "Unable to add this Channel. Too many Channels with the same name in this subject.",
          MessageIcon::Warning);
    }
    return false;
  }
  const int id = doc_.NewItem();
  if (id == CWathDoc::kNoItem) {
    exhausted_ = true;
    return false;
  }
  const auto now = static_cast<std::int32_t>(doc_.clock().Now());
  const std::string source_ext = SourceExtOf(location);
  doc_.FindItem(id)->WithLock([&](ProfileValues& v) {
    ApplyStartValues(v, now);
    v.ParentId = subject;
    v.Kind = kind::kNeverRetrieved;
    v.Name = cut;
    v.Location = std::string(location);
    v.SubjectDir = files->second.dir;
    v.ChannelDir = *channel_dir;
    v.SourceExt = source_ext;
    v.FileExt = FileExtOf(source_ext);
    v.VersionTag = "00";
    v.LastVersionTag = "00";
    v.UnseenChildren = 0;
  });
  files->second.used.Add(*channel_dir);
  Announce(id);
  return true;
}

void ImportedItems::Announce(int id) {
  created_.push_back(id);
  doc_.SetModified();
  doc_.tree().Post(MsgInsertItem{id, false, false});
  doc_.tree().Post(MsgRefreshStatus{});
}

}  // namespace tl
