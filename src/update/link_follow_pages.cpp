// The worker's link-following half: the known pages of a Channel with Links
// and the page items it creates for new pages worth keeping.
#include <filesystem>

#include "analysis/page_prepare.h"
#include "base/text_limit.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/doc.h"
#include "model/ports.h"
#include "model/tree_images.h"
#include "model/unique_name.h"
#include "update/update_worker_run.h"

namespace tl {

void UpdateWorkerRun::FillKnownPages() {
  // Every record is looked at, so each is read in place and only a child's
  // texts are copied.
  for (const auto& child : env_.doc->Items()) {
    child->WithLock([&](const ProfileValues& c) {
      if (c.ParentId != id_ || c.Id == id_ || !kind::HasCurrentVersion(c.Kind)) return;
      known_.emplace(c.Location, StoredFilePath(env_.cache_dir, c));
    });
  }
}

void UpdateWorkerRun::CollectStoredLinks(const std::string& location, const std::string& stored) {
  // Whether the stored copy could be read does not matter: without it the
  // entry just yields no links.
  CollectLinksFromVersion(stored, links_, location, *item_);
}

UpdateWorkerRun::Flow UpdateWorkerRun::CreatePageItem(const std::string& location,
                                                      const std::string& title,
                                                      const std::string& header, std::time_t now) {
  CWathDoc& doc = *env_.doc;
  std::unique_lock tree_guard(*env_.tree_lock);
  const ProfileValues channel = item_->Snapshot();

  // The page's file prefix must be free among the items of the Subject;
  // when none is left the page cannot be stored and is left for the next
  // update, as one not worth keeping.
  std::vector<std::string> used_dirs;
  std::vector<std::string> sibling_names;
  for (const auto& other : doc.Items()) {
    other->WithLock([&](const ProfileValues& o) {
      if (o.SubjectDir == channel.SubjectDir) used_dirs.push_back(o.ChannelDir);
      if (o.ParentId == channel.Id && o.Id != channel.Id) sibling_names.push_back(o.Name);
    });
  }
  const auto page_dir = MakePageDir(channel.ChannelDir, used_dirs);
  if (!page_dir) {
    std::error_code ignored;
    std::filesystem::remove(preparation_file_, ignored);
    return Flow::kGoOn;
  }
  // The page's file goes into place before its record exists, so that no
  // record ever names a file that is not there.
  ProfileValues stored = channel;
  stored.ChannelDir = *page_dir;
  stored.VersionTag = "00";
  stored.FileExt = FileExtOf(SourceExtOf(location));
  const std::string page_path = StoredFilePath(env_.cache_dir, stored);
  if (const int error = Files().Rename(preparation_file_, page_path)) return StoringFailed(error);

  const int new_id = doc.NewItem();
  auto page = new_id == CWathDoc::kNoItem ? nullptr : doc.FindItem(new_id);
  if (!page) {
    RemoveQuietly(page_path);
    tree_guard.unlock();
    EndAtOnce();
    return Flow::kEnded;
  }
  CopyProfileProperties(*item_, *page);
  const std::string name =
      UniqueName(BlankControlCharacters(title.empty() ? location : title), sibling_names);
  const auto stamp = static_cast<field_type::Time>(now);
  page->WithLock([&](ProfileValues& p) {
    p.ParentId = channel.Id;
    p.Name = name;
    p.Location = location;
    p.ChannelDir = *page_dir;
    p.SourceExt = SourceExtOf(location);
    p.FileExt = FileExtOf(p.SourceExt);
    p.VersionTag = "00";
    p.LastVersionTag = "00";  // no older versions yet
    p.UpdateState = state::kIdle;
    p.Kind = kind::kUnseen;
    p.CheckStamp = header;
    p.ScheduleMark = 0;
    p.FollowLinks = 0;
    p.LinkDepth = 0;
    p.FollowExternalLinks = 0;
    if (p.ScheduleNewPages == 1) {
      p.Scheduled = 1;
    } else {
      p.UpdateOnStartup = 0;
      p.Scheduled = 0;
    }
    p.CreatedTime = stamp;
    p.SuccessCount = 1;
    p.FailureCount = 0;
    p.ConsecutiveFailures = 0;
    p.LastChangeTime = stamp;
    p.LastError.clear();
    p.RelevantCount = 1;
    p.SuccessSinceChange = 1;
    p.FailureSinceChange = 0;
    p.PublishPending = 1;
  });
  tree_guard.unlock();
  env_.tree->Post(MsgInsertItem{new_id, true, false});

  if (item_->GetKind() == kind::kChannelFollowing) {
    // The first page of a new Channel with Links arrives silently.
    notify_ = false;
    item_->SetKind(kind::kChannelWithPages);
    PostImage(id_, image::kChannelWithUnseen);
  }
  return CountInParents(id_, false);
}

}  // namespace tl
