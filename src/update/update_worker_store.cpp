// The worker's storing half: preparing a retrieved page, storing the new
// version (with or without rotating the older ones) and counting the update
// in the parents.
#include <filesystem>
#include <map>

#include "analysis/page_prepare.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/doc.h"
#include "model/ports.h"
#include "update/update_worker_run.h"

namespace tl {

namespace {

bool Produced(PreparationStatus status) {
  return status == PreparationStatus::kPrepared || status == PreparationStatus::kStopped;
}

}  // namespace

UpdateWorkerRun::Flow UpdateWorkerRun::PrepareAndStore(std::size_t index,
                                                       const Retrieval& retrieval,
                                                       const std::string& stored) {
  item_->WithLock([](ProfileValues& v) { ++v.PagesRetrieved; });
  const std::time_t prepared_at = Now();
  const ProfileValues v = item_->Snapshot();
  const int depth = work_[index].depth;
  const bool links_item = v.Kind == 3 || v.Kind == 4;

  bool changed = false;
  bool produced = false;
  std::string previous;
  std::string title;
  if (index == 0 && links_item && !stored.empty()) {
    // The Channel's own page is stored by its page item; here it only
    // yields its links.
    CollectLinksFromVersion(retrieval_file_, links_, retrieval.location, *item_);
  } else {
    if (v.Kind == 7 || v.Kind == 9) previous = StoredFilePath(env_.cache_dir, v);
    // A current version lost from the cache cannot be compared with; the
    // page is then stored afresh instead of never again.
    std::error_code ignored;
    if (!previous.empty() && !std::filesystem::exists(previous, ignored)) previous.clear();
    PreparationRequest request;
    request.previous_version_path = previous;
    request.retrieved_file_path = retrieval_file_;
    request.new_version_path = preparation_file_;
    request.date_text = FormatStamp(static_cast<std::int32_t>(prepared_at));
    request.collect_links = v.LinkDepth > depth;
    request.location = retrieval.location;
    // A rendered page is the document the engine built, HTML whatever the
    // location's extension.
    request.file_type = render_ ? ".htm" : SourceExtOf(retrieval.location);
    PreparationResult result = PreparePage(request, *item_, *env_.ui);
    produced = Produced(result.status);
    changed = result.relevant && produced;
    title = std::move(result.title);
    links_.insert(links_.end(), std::make_move_iterator(result.links.begin()),
                  std::make_move_iterator(result.links.end()));
  }
  RemoveQuietly(retrieval_file_);
  if (StopRequested()) {
    links_.clear();
    StopPath();
    return Flow::kEnded;
  }
  // A first retrieval is always a change, as long as there is a version to
  // store.
  if (v.Kind == 5 && produced) changed = true;
  if (!changed) {
    RemoveQuietly(preparation_file_);
    return Flow::kGoOn;
  }

  item_->WithLock([](ProfileValues& r) {
    ++r.RelevantCount;
    ++r.RelevantPages;
    r.SuccessSinceChange = 0;
    r.FailureSinceChange = 0;
  });
  Flow flow = Flow::kGoOn;
  if (links_item) {
    flow = CreatePageItem(retrieval.location, title, retrieval.header, prepared_at);
  } else {
    const bool retained = !previous.empty() && v.KeepVersions != 0;
    flow = StoreVersion(retrieval.header, prepared_at, retained);
  }
  if (flow == Flow::kEnded) return flow;
  env_.doc->SetModified();
  new_version_ = true;
  return Flow::kGoOn;
}

UpdateWorkerRun::Flow UpdateWorkerRun::StoreVersion(const std::string& header,
                                                    std::time_t prepared_at, bool retained) {
  item_->SetCheckStamp(header);
  if (retained) return RotateVersions(prepared_at);
  const ProfileValues v = item_->Snapshot();
  const std::string current = StoredFilePath(env_.cache_dir, v);
  RemoveQuietly(current);
  RenameQuietly(preparation_file_, current);
  if (v.Kind < 5) return Flow::kGoOn;
  if (v.Kind == 5) notify_ = false;
  item_->WithLock([&](ProfileValues& r) {
    r.Kind = 7;
    r.LastChangeTime = static_cast<field_type::Time>(prepared_at);
    r.PublishPending = 1;
  });
  // An item that was unseen already is counted in its parents already.
  if (v.Kind != 7 && CountInParents(v.ParentId, true) == Flow::kEnded) return Flow::kEnded;
  PostImage(id_, 22);  // the updating image of Kind 7
  return Flow::kGoOn;
}

UpdateWorkerRun::Flow UpdateWorkerRun::RotateVersions(std::time_t prepared_at) {
  CWathDoc& doc = *env_.doc;
  std::unique_lock tree_guard(*env_.tree_lock);
  const ProfileValues v = item_->Snapshot();
  int n = VersionNumberOf(v.LastVersionTag);
  if (n < 0) n = 0;

  std::map<int, std::shared_ptr<CProfile>> by_tag;
  for (const auto& child : doc.Items()) {
    const auto [parent, child_kind, tag] = child->WithLock([](const ProfileValues& c) {
      return std::tuple{c.ParentId, c.Kind, c.VersionTag};
    });
    if (parent != v.Id || child->GetId() == v.Id || !kind::IsOlderVersion(child_kind)) continue;
    const int number = VersionNumberOf(tag);
    if (number >= 0 && number <= kMaxOlderVersions) by_tag[number] = child;
  }

  // With KeepVersions reached, or no two-digit tag left, the oldest goes.
  if (n == v.KeepVersions || n >= kMaxOlderVersions) {
    RemoveQuietly(VersionPath(env_.cache_dir, v, n));
    auto oldest = by_tag.find(n);
    if (oldest == by_tag.end()) {
      tree_guard.unlock();
      EndAtOnce();
      return Flow::kEnded;
    }
    const int oldest_id = oldest->second->GetId();
    env_.tree->Post(MsgRemoveItem{oldest_id});
    doc.RemoveItem(oldest_id);
    by_tag.erase(oldest);
  } else {
    item_->SetLastVersionTag(VersionTagOf(n + 1));
    RemoveQuietly(VersionPath(env_.cache_dir, v, n + 1));
  }

  const int last = VersionNumberOf(item_->GetLastVersionTag());
  for (int tag = last - 1; tag >= 1; --tag) {
    RenameQuietly(VersionPath(env_.cache_dir, v, tag), VersionPath(env_.cache_dir, v, tag + 1));
    auto record = by_tag.find(tag);
    if (record == by_tag.end()) continue;
    const std::string name = OlderVersionName(tag + 1, record->second->GetLastChangeTime());
    record->second->WithLock([&](ProfileValues& r) {
      r.VersionTag = VersionTagOf(tag + 1);
      r.Name = name;
      r.UnseenChildren = 0;
    });
    env_.tree->Post(MsgSetLabel{name, record->second->GetId()});
  }
  RenameQuietly(VersionPath(env_.cache_dir, v, 0), VersionPath(env_.cache_dir, v, 1));
  RenameQuietly(preparation_file_, VersionPath(env_.cache_dir, v, 0));

  const int new_id = doc.NewItem();
  auto older = new_id == CWathDoc::kNoItem ? nullptr : doc.FindItem(new_id);
  if (!older) {
    tree_guard.unlock();
    EndAtOnce();
    return Flow::kEnded;
  }
  CopyProfileProperties(*item_, *older);
  older->WithLock([&](ProfileValues& r) {
    r.Id = new_id;
    r.ParentId = v.Id;
    r.VersionTag = "01";
    r.UpdateState = state::kIdle;
    r.Kind = v.Kind + 4;
    r.ScheduleMark = 0;
    r.Name = OlderVersionName(1, r.LastChangeTime);
    r.PublishPending = 0;
  });
  tree_guard.unlock();
  env_.tree->Post(MsgInsertItem{new_id, true, false});

  item_->WithLock([&](ProfileValues& r) {
    r.LastChangeTime = static_cast<field_type::Time>(prepared_at);
    r.Kind = 7;
    r.PublishPending = 1;
  });
  PostImage(id_, 7);
  return CountInParents(v.ParentId, true);
}

UpdateWorkerRun::Flow UpdateWorkerRun::CountInParents(int first, bool first_may_be_missing) {
  int id = first;
  // The chain ends at the Subject (its own parent); the bound guards
  // against a damaged profile whose parents form a loop.
  for (int step = 0; step < 64; ++step) {
    auto parent = env_.doc->FindItem(id);
    if (!parent) {
      if (step == 0 && first_may_be_missing) return Flow::kGoOn;
      EndAtOnce();
      return Flow::kEnded;
    }
    const auto [unseen, parent_kind, grandparent] = parent->WithLock([](ProfileValues& p) {
      ++p.UnseenChildren;
      return std::tuple{p.UnseenChildren, p.Kind, p.ParentId};
    });
    if (unseen == 1) {
      if (parent_kind == 3 || parent_kind == 4) PostImage(id, 25);
      if (parent_kind == 1) PostImage(id, 28);
    }
    if (grandparent == id) break;
    id = grandparent;
  }
  return Flow::kGoOn;
}

}  // namespace tl
