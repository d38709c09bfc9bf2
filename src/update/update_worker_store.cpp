// The worker's storing half: preparing a retrieved page, storing the new
// version (with or without rotating the older ones) and counting the update
// in the parents.
#include <cerrno>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/page_prepare.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/doc.h"
#include "model/ports.h"
#include "model/tree_images.h"
#include "model/unseen_count.h"
#include "update/update_worker_run.h"

namespace tl {

namespace {

constexpr std::string_view kDiskFullError = "*** Error - Disk is full!";
// The text an update ends with when its new version cannot be stored; the
// reason follows.
constexpr std::string_view kStoringFailed = "*** Error - The new version cannot be stored: ";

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
  const bool links_item = kind::IsChannelWithLinks(v.Kind);

  bool changed = false;
  bool produced = false;
  bool version_left = true;  // the new version file may be there
  std::string previous;
  std::string title;
  if (index == 0 && links_item && !stored.empty()) {
    // The Channel's own page is stored by its page item; here it only
    // yields its links.
    CollectLinksFromVersion(retrieval_file_, links_, retrieval.location, *item_);
  } else {
    if (v.Kind == kind::kUnseen || v.Kind == kind::kSeen)
      previous = StoredFilePath(env_.cache_dir, v);
    // A current version lost from the cache cannot be compared with; the
    // page is then stored afresh instead of never again.
    std::error_code ignored;
    if (!previous.empty() && !std::filesystem::exists(previous, ignored)) previous.clear();
    PreparationRequest request;
    request.previous_version_path = previous;
    request.retrieved_file_path = retrieval_file_;
    request.new_version_path = preparation_file_;
    request.date_text = FormatStamp(static_cast<std::int32_t>(prepared_at));
    request.collect_links = FollowedDepth(v.Kind, v.LinkDepth) > depth;
    request.location = retrieval.location;
    // A rendered page is the document the engine built, HTML whatever the
    // location's extension.
    request.file_type = render_ ? ".htm" : SourceExtOf(retrieval.location);
    // A first retrieval is stored whatever it holds (see below); any other
    // needs its new version only when the update is reported.
    request.only_if_reported = v.Kind != kind::kNeverRetrieved;
    PreparationResult result = PreparePage(request, *item_, *env_.ui);
    if (result.status == PreparationStatus::kDiskFull) {
      // Nothing was stored: the update failed, whichever entry it was.
      RemoveQuietly(retrieval_file_);
      RemoveQuietly(preparation_file_);
      failed_ = true;
      last_result_ = std::string(kDiskFullError);
      return Flow::kGoOn;
    }
    produced = Produced(result.status);
    changed = result.relevant && produced;
    version_left = !(request.only_if_reported && result.status == PreparationStatus::kPrepared &&
                     !result.relevant);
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
  if (v.Kind == kind::kNeverRetrieved && produced) changed = true;
  if (!changed) {
    if (version_left) RemoveQuietly(preparation_file_);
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
  if (failed_) return flow;  // the version could not be stored
  new_version_ = true;
  return Flow::kGoOn;
}

UpdateWorkerRun::Flow UpdateWorkerRun::StoreVersion(const std::string& header,
                                                    std::time_t prepared_at, bool retained) {
  if (retained) return RotateVersions(header, prepared_at);
  const ProfileValues v = item_->Snapshot();
  // The rename replaces the current file, which stays when it fails.
  if (const int error = Files().Rename(preparation_file_, StoredFilePath(env_.cache_dir, v)))
    return StoringFailed(error);
  item_->SetCheckStamp(header);
  if (v.Kind < kind::kNeverRetrieved) return Flow::kGoOn;
  if (v.Kind == kind::kNeverRetrieved) notify_ = false;
  item_->WithLock([&](ProfileValues& r) {
    r.Kind = kind::kUnseen;
    r.LastChangeTime = static_cast<field_type::Time>(prepared_at);
    r.PublishPending = 1;
  });
  // An item that was unseen already is counted in its parents already.
  if (v.Kind != kind::kUnseen && CountInParents(v.ParentId, true) == Flow::kEnded)
    return Flow::kEnded;
  PostImage(id_, UpdatingImage(kind::kUnseen));
  return Flow::kGoOn;
}

CacheFileOps& UpdateWorkerRun::Files() const {
  static CacheFileOps real;
  return env_.files ? *env_.files : real;
}

UpdateWorkerRun::Flow UpdateWorkerRun::StoringFailed(int error) {
  RemoveQuietly(preparation_file_);
  failed_ = true;
  last_result_ = std::string(kStoringFailed) + std::system_category().message(error);
  return Flow::kGoOn;
}

bool UpdateWorkerRun::MoveVersionFiles(const ProfileValues& v, int last, int* error) {
  // Oldest first, so each file moves to a free tag; a missing older file is
  // passed over, as its record (if any) moves all the same.
  std::vector<std::pair<std::string, std::string>> moves;
  for (int tag = last - 1; tag >= 1; --tag)
    moves.emplace_back(VersionPath(env_.cache_dir, v, tag),
                       VersionPath(env_.cache_dir, v, tag + 1));
  const std::size_t older_moves = moves.size();
  moves.emplace_back(VersionPath(env_.cache_dir, v, 0), VersionPath(env_.cache_dir, v, 1));
  moves.emplace_back(preparation_file_, VersionPath(env_.cache_dir, v, 0));

  CacheFileOps& files = Files();
  std::vector<std::size_t> done;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const int failed = files.Rename(moves[i].first, moves[i].second);
    if (failed == 0) {
      done.push_back(i);
    } else if (failed != ENOENT || i >= older_moves) {
      // Undone newest first, the files are back under the tags their
      // records name.
      for (auto undo = done.rbegin(); undo != done.rend(); ++undo)
        files.Rename(moves[*undo].second, moves[*undo].first);
      *error = failed;
      return false;
    }
  }
  return true;
}

UpdateWorkerRun::Flow UpdateWorkerRun::RotateVersions(const std::string& header,
                                                      std::time_t prepared_at) {
  CWathDoc& doc = *env_.doc;
  std::unique_lock tree_guard(*env_.tree_lock);
  const ProfileValues v = item_->Snapshot();
  int n = VersionNumberOf(v.LastVersionTag);
  if (n < 0) n = 0;

  std::map<int, std::shared_ptr<CProfile>> by_tag;
  for (auto& older : doc.OlderVersionsOf(v.Id)) {
    const int number = VersionNumberOf(older->GetVersionTag());
    if (number >= 0 && number <= kMaxOlderVersions) by_tag[number] = std::move(older);
  }

  // With KeepVersions reached, or no two-digit tag left, the oldest goes.
  // Until the files have moved, a failure leaves everything as it was but
  // the oldest version, when it is gone already.
  int last = n + 1;
  int last_on_failure = n;
  if (n == v.KeepVersions || n >= kMaxOlderVersions) {
    const std::string oldest_file = VersionPath(env_.cache_dir, v, n);
    auto oldest = by_tag.find(n);
    if (oldest == by_tag.end()) {
      RemoveQuietly(oldest_file);
      tree_guard.unlock();
      EndAtOnce();
      return Flow::kEnded;
    }
    if (const int error = Files().Remove(oldest_file)) return StoringFailed(error);
    const int oldest_id = oldest->second->GetId();
    env_.tree->Post(MsgRemoveItem{oldest_id});
    doc.RemoveItem(oldest_id);
    by_tag.erase(oldest);
    last = n;
    last_on_failure = n - 1;
  } else if (const int error = Files().Remove(VersionPath(env_.cache_dir, v, n + 1))) {
    return StoringFailed(error);
  }
  if (int error = 0; !MoveVersionFiles(v, last, &error)) {
    item_->SetLastVersionTag(VersionTagOf(last_on_failure));
    return StoringFailed(error);
  }
  item_->WithLock([&](ProfileValues& r) {
    r.LastVersionTag = VersionTagOf(last);
    r.CheckStamp = header;
  });

  for (int tag = last - 1; tag >= 1; --tag) {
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

  const int new_id = doc.NewItem();
  auto older = new_id == CWathDoc::kNoItem ? nullptr : doc.FindItem(new_id);
  if (!older) {
    tree_guard.unlock();
    EndAtOnce();
    return Flow::kEnded;
  }
  CopyProfileProperties(*item_, *older);
  older->WithLock([&](ProfileValues& r) {
    r.ParentId = v.Id;
    r.VersionTag = "01";
    r.UpdateState = state::kIdle;
    r.Kind = kind::OlderVersionOf(v.Kind);
    r.ScheduleMark = 0;
    r.Name = OlderVersionName(1, r.LastChangeTime);
    r.PublishPending = 0;
  });
  doc.AddOlderVersion(v.Id, new_id);
  tree_guard.unlock();
  env_.tree->Post(MsgInsertItem{new_id, true, false});

  item_->WithLock([&](ProfileValues& r) {
    r.LastChangeTime = static_cast<field_type::Time>(prepared_at);
    r.Kind = kind::kUnseen;
    r.PublishPending = 1;
  });
  PostImage(id_, kind::kUnseen);
  return CountInParents(v.ParentId, true);
}

UpdateWorkerRun::Flow UpdateWorkerRun::CountInParents(int first, bool first_may_be_missing) {
  const UnseenChain chain = GainUnseen(*env_.doc, first);
  if (chain == UnseenChain::kDone || (chain == UnseenChain::kFirstMissing && first_may_be_missing))
    return Flow::kGoOn;
  EndAtOnce();
  return Flow::kEnded;
}

}  // namespace tl
