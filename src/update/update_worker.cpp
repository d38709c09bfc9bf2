/*
 * Brings one item up to date by walking a work list that starts with the item's own location and
 * grows as visited pages yield links. Visit decides from the stored pages and a HEAD request
 * whether to retrieve a page, then hands it on to be prepared and stored. A run closes in one of
 * two ways: a step that answers Flow::kEnded must already have posted MsgWorkerDone, while failed_
 * or the end of the list leads to EndOfUpdate, which writes the statistics and posts it. Other
 * threads may use the record meanwhile, so its lock is held only briefly.
 */
#include "update/update_worker.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <tuple>

#include "analysis/page_scan.h"
#include "base/clock.h"
#include "base/text_limit.h"
#include "base/ui_port.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/doc.h"
#include "model/ports.h"
#include "model/tree_images.h"
#include "net/http_message.h"
#include "update/page_render.h"
#include "update/update_worker_run.h"

namespace tl {

namespace {

// Moves are followed without counting an attempt; a chain this long is a loop.
constexpr int kMaxMoves = 10;

// Given as a permanent failure, so Retrieve does not repeat the request and drops the first star:
// the item's error then begins "*** Error".
constexpr const char* kNoRenderer =
    "**** Error - The browser engine is not available to render the page";

}  // namespace

int UpdateWorkerMain(UpdateWorkerStart start) {
  const UpdateWorkerEnv* env = start.env;
  if (!start.item) return start.slot;
  // The renderer is not required here: without one, only items with RenderPage fail, and they do
  // so in Retrieve.
  if (!env || !env->doc || !env->tree || !env->clock || !env->fetcher || !env->ui ||
      !env->tree_lock) {
    // Cannot run: the item waits again, and the slot is handed back so it
    // is not lost.
    start.item->SetUpdateState(state::kWaiting);
    if (env && env->tree) env->tree->Post(MsgWorkerDone{true, start.slot});
    return start.slot;
  }
  UpdateWorkerRun run(*env, std::move(start.item), start.slot);
  run.Run();
  return start.slot;
}

// The run keeps a reference to env, which must outlive it. The lower bound of 1 keeps a negative
// max_linked_pages from turning into a huge size_t.
UpdateWorkerRun::UpdateWorkerRun(const UpdateWorkerEnv& env, std::shared_ptr<CProfile> item,
                                 int slot)
    : env_(env),
      item_(std::move(item)),
      slot_(slot),
      work_(static_cast<std::size_t>(std::max(env.max_linked_pages, 1))) {}

std::time_t UpdateWorkerRun::Now() const { return env_.clock->Now(); }

bool UpdateWorkerRun::StopRequested() const { return tl::StopRequested(*item_); }

void UpdateWorkerRun::PostImage(int id, int image) {
  env_.tree->Post(MsgSetImage{image, image, id});
}

int UpdateWorkerRun::RestingImageNow(bool subject_rule) const {
  const auto [k, unseen] = item_->WithLock([](const ProfileValues& v) {
    return std::pair{v.Kind, v.UnseenChildren};
  });
  return RestingImage(k, unseen, subject_rule);
}

std::string UpdateWorkerRun::KnownPath(const std::string& location) const {
  const auto known = known_.find(location);
  return known == known_.end() ? std::string() : known->second;
}

// Takes one snapshot, so everything set up here comes from the same state of the record. The
// scratch names carry the slot, which keeps workers running at the same time off each other's
// files.
void UpdateWorkerRun::Start() {
  const ProfileValues v = item_->Snapshot();
  id_ = v.Id;
  render_ = v.RenderPage != 0;
  retrieval_file_ = RetrievalFilePath(env_.working_dir, slot_, v.FileExt);
  preparation_file_ = PreparationFilePath(env_.working_dir, slot_, v.FileExt);
  work_.Start(v.Location);
  if (kind::HasCurrentVersion(v.Kind))
    known_.emplace(v.Location, StoredFilePath(env_.cache_dir, v));
  if (v.FollowLinks == 1) {
    site_ = SiteText(v.Location);
    FillKnownPages();
  }
}

void UpdateWorkerRun::Run() {
  Start();
  // The list grows while it is walked; an index stays valid, a reference not.
  for (std::size_t index = 0; index < work_.size(); ++index) {
    // After kEnded the end message is out and the slot handed back; going on to EndOfUpdate would
    // report it a second time.
    if (Visit(index) == Flow::kEnded) return;
    if (failed_) break;
  }
  EndOfUpdate();
}

UpdateWorkerRun::Flow UpdateWorkerRun::Visit(std::size_t index) {
  if (StopRequested()) {
    StopPath();
    return Flow::kEnded;
  }
  const WorkEntry entry = work_[index];
  item_->WithLock([](ProfileValues& v) { ++v.LinksFollowed; });
  const std::string stored = KnownPath(entry.location);
  const auto [item_kind, always_retrieve, link_depth, follow_external] =
      item_->WithLock([](const ProfileValues& v) {
        return std::tuple{v.Kind, v.AlwaysRetrieve, FollowedDepth(v.Kind, v.LinkDepth),
                          v.FollowExternalLinks};
      });

  bool retrieve = false;
  // An unknown page is retrieved without a HEAD request, as there is no stored version to compare
  // it with. AlwaysRetrieve also skips the HEAD; otherwise UpToDateCheck decides.
  if (stored.empty())
    retrieve = true;
  else if (index != 0 && kind::IsChannelWithLinks(item_kind))
    retrieve = false;  // the page item brings itself up to date
  else if (always_retrieve == 1)
    retrieve = true;
  else if (UpToDateCheck(index, entry.location, retrieve) == Flow::kEnded)
    return Flow::kEnded;
  // UpToDateCheck answers kGoOn for a failed request too, so failed_ has to be looked at
  // separately.
  if (failed_) return Flow::kGoOn;
  // The header cannot tell whether the page's scripts would build something
  // else now: a page that passed the check is rendered every time.
  if (render_) retrieve = true;

  Retrieval retrieval;
  retrieval.location = entry.location;
  if (retrieve && Retrieve(index, retrieval) == Flow::kEnded) return Flow::kEnded;
  if (failed_) return Flow::kGoOn;

  if (retrieval.retrieved) {
    // A page that was not retrieved still yields links, read from its stored copy, so the pages
    // below it are visited all the same. With a link depth of 2, an entry at depth 1 adds its
    // links and an entry at depth 2 does not.
    if (PrepareAndStore(index, retrieval, stored) == Flow::kEnded) return Flow::kEnded;
  } else if (link_depth > entry.depth && !stored.empty()) {
    CollectStoredLinks(retrieval.location, stored);
  }

  if (link_depth > entry.depth && !links_.empty()) {
    if (StopRequested()) {
      links_.clear();
      StopPath();
      return Flow::kEnded;
    }
    work_.Extend(links_, entry.depth, link_depth, follow_external == 1, site_);
  }
  links_.clear();
  return Flow::kGoOn;
}

// Both callbacks hold the item by shared pointer, so it lives as long as the control does. The
// credentials are copied now; a control made after a login carries the new ones.
FetchControl ItemFetchControl(const std::shared_ptr<CProfile>& item) {
  FetchControl control;
  item->WithLock([&control](const ProfileValues& v) {
    control.credentials = {v.UserId, v.Password};
  });
  control.stop = [item] { return StopRequested(*item); };
  control.received = [item](long count) {
    item->WithLock([count](ProfileValues& v) {
      // The counter is 32 bits wide; an endless body must not overflow it.
      const std::int64_t sum = static_cast<std::int64_t>(v.BytesTransferred) + count;
      v.BytesTransferred = static_cast<std::int32_t>(
          std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
    });
  };
  return control;
}

FetchResult TimedFetch(const std::shared_ptr<CProfile>& item, const Clock& clock,
                       const std::function<FetchResult(const FetchControl&)>& request) {
  const std::time_t began = clock.Now();
  item->SetTransferStart(static_cast<field_type::Time>(began));
  // Runs with no record lock held, because the control's callbacks take that lock themselves while
  // the request is under way.
  FetchResult result = request(ItemFetchControl(item));
  const std::time_t elapsed = clock.Now() - began;
  item->WithLock([&](ProfileValues& v) {
    v.TransferTime += static_cast<int>(elapsed);
    if (result.not_found) v.PageFound = 0;
  });
  return result;
}

FetchResult UpdateWorkerRun::Timed(const std::function<FetchResult(const FetchControl&)>& request) {
  return TimedFetch(item_, *env_.clock, request);
}

// Only entry 0, the item's own page, can fail the update here; a linked page that fails is passed
// over and the walk goes on.
void UpdateWorkerRun::EntryFailed(std::size_t index, const std::string& result) {
  if (index != 0) return;
  failed_ = true;
  last_result_ = result;
}

bool UpdateWorkerRun::AskLogin(std::size_t index, const std::string& location) {
  // The values are copied out first, so the record is not locked while the dialog waits for the
  // user.
  const auto [prompt, user_id, name] = item_->WithLock([](const ProfileValues& v) {
    return std::tuple{v.PromptForLogin == 1, v.UserId, v.Name};
  });
  if (!prompt && user_id.empty()) return false;
  LoginRequest request;
  request.name = name;
  // The dialog names the page below the Channel only for a followed page.
  if (index != 0) request.location = location;
  request.user_id = user_id;
  const auto answer = env_.ui->AskLogin(request);
  if (!answer) return false;
  // Written to the record, where the next ItemFetchControl finds them: the repeated request and
  // those for later entries use this login.
  item_->WithLock([&](ProfileValues& v) {
    v.UserId = answer->user_id;
    v.Password = answer->password;
  });
  env_.doc->SetModified();
  return true;
}

UpdateWorkerRun::Flow UpdateWorkerRun::UpToDateCheck(std::size_t index, const std::string& location,
                                                     bool& retrieve) {
  retrieve = false;
  for (int attempt = 1; attempt <= env_.retries;) {
    if (StopRequested()) {
      StopPath();
      return Flow::kEnded;
    }
    const FetchResult result =
        Timed([&](const FetchControl& control) { return env_.fetcher->Head(location, control); });

    if (StopRequested() || result.outcome == FetchOutcome::kInterrupted) {
      StopPath();
      return Flow::kEnded;
    }
    if (result.outcome == FetchOutcome::kFailure) {
      // With 4 retries the fourth failure is recorded and ends the loop. `retrieve` is still false
      // then, so a linked page that cannot be checked is not retrieved.
      if (attempt == env_.retries) EntryFailed(index, result.text);
      ++attempt;
      continue;
    }
    if (result.outcome == FetchOutcome::kLoginRequired) {
      if (AskLogin(index, location)) continue;  // not counted
      EntryFailed(index, result.text);
      return Flow::kGoOn;
    }
    // Anything else, a four-star text included, is an answer: without a
    // Last-Modified line it leads to a retrieval.
    const std::string now_line = LastModifiedLine(result.text);
    const std::string stored_line = LastModifiedLine(item_->GetCheckStamp());
    // The lines are compared as text, not as dates: a Last-Modified that went back in time also
    // counts as a change.
    retrieve = now_line.empty() || stored_line.empty() || now_line != stored_line;
    return Flow::kGoOn;
  }
  return Flow::kGoOn;
}

// Repeats the request until it succeeds, fails for good or is stopped. `attempt` advances only
// after an ordinary failure, as the for statement has no step of its own; logins and moves repeat
// the request at the same attempt.
UpdateWorkerRun::Flow UpdateWorkerRun::Retrieve(std::size_t index, Retrieval& retrieval) {
  int moves = 0;
  for (int attempt = 1; attempt <= env_.retries;) {
    FetchResult result = Timed([&](const FetchControl& control) {
      if (!render_) return env_.fetcher->GetToFile(retrieval.location, retrieval_file_, control);
      if (!env_.renderer) return FetchResult{FetchOutcome::kPermanentFailure, kNoRenderer};
      return env_.renderer->RenderToFile(retrieval.location, retrieval_file_, control);
    });
    // A failed or stopped transfer may have left part of a page behind.
    if (result.outcome != FetchOutcome::kSuccess) RemoveQuietly(retrieval_file_);

    bool last = attempt == env_.retries;
    switch (result.outcome) {
      case FetchOutcome::kPermanentFailure:
        // Stored in the three-star form; repeating will not help.
        result.text.erase(0, 1);
        last = true;
        [[fallthrough]];
      case FetchOutcome::kFailure:
        if (last) {
          // Counted for linked pages as well, although EntryFailed ignores them.
          item_->WithLock([](ProfileValues& v) { ++v.IncorrectLinks; });
          EntryFailed(index, result.text);
          return Flow::kGoOn;
        }
        ++attempt;
        continue;
      case FetchOutcome::kLoginRequired:
        if (AskLogin(index, retrieval.location)) continue;
        EntryFailed(index, result.text);
        return Flow::kGoOn;
      case FetchOutcome::kInterrupted:
        // The scratch page was removed above; the run ends with the same state, image and message
        // as in StopPath.
        item_->SetUpdateState(state::kIdle);
        PostImage(id_, RestingImageNow(true));
        env_.tree->Post(MsgWorkerDone{true, slot_});
        return Flow::kEnded;
      case FetchOutcome::kReference:
        if (!TakeMove(index, retrieval, result.new_location, ++moves)) return Flow::kGoOn;
        continue;  // not counted
      case FetchOutcome::kSuccess:
        retrieval.retrieved = true;
        // Kept for storing, where it becomes the CheckStamp that a later UpToDateCheck compares
        // with.
        retrieval.header = std::move(result.text);
        return Flow::kGoOn;
    }
  }
  return Flow::kGoOn;
}

// False has two meanings: the move failed and was counted as an incorrect link, or the target is
// simply not to be fetched, which is no error.
bool UpdateWorkerRun::TakeMove(std::size_t index, Retrieval& retrieval, const std::string& moved_to,
                               int moves) {
  // A new location with control bytes would carry them into the request
  // lines and the stored record: the item keeps its own.
  if (HasControlCharacters(moved_to)) {
    item_->WithLock([](ProfileValues& v) { ++v.IncorrectLinks; });
    EntryFailed(index, std::string(http_text::kMoved));
    return false;
  }
  // Entry 0 is the item itself, so its record takes the new location and the next update starts
  // there.
  if (index == 0) {
    item_->SetLocation(moved_to);
    env_.doc->SetModified();
  }
  retrieval.location = moved_to;
  const bool follow_external = item_->GetFollowExternalLinks() == 1;
  if ((!follow_external && IsExternal(moved_to, site_)) || !KnownPath(moved_to).empty())
    return false;  // not retrieved
  // The tenth move is still followed; the eleventh is refused.
  if (moves > kMaxMoves) {
    item_->WithLock([](ProfileValues& v) { ++v.IncorrectLinks; });
    EntryFailed(index, std::string(http_text::kMoved));
    return false;
  }
  return true;
}

// Reached by finished and failed runs, not by stopped ones. All counters change under one lock, so
// no reader sees half an update.
void UpdateWorkerRun::EndOfUpdate() {
  const std::time_t now = Now();
  const int warning_count = env_.warning_count;
  item_->WithLock([&](ProfileValues& v) {
    if (failed_) {
      v.LastError = last_result_;
      ++v.ConsecutiveFailures;
      ++v.FailureCount;
      ++v.FailureSinceChange;
    } else {
      // Not a failure, but the user should know the walk stopped short.
      v.LastError = work_.capped() ? "Only the first " + std::to_string(env_.max_linked_pages) +
                                         " linked pages were followed (MaxLinkedPages)."
                                   : std::string();
      v.ConsecutiveFailures = 0;
      ++v.SuccessCount;
      ++v.SuccessSinceChange;
    }
    v.UpdateState = state::kIdle;
    v.LastMonitoredTime = static_cast<field_type::Time>(now);
    // A kChannelFollowing item gets the new time at every update that comes this far, even a
    // failed one; a kChannelWithPages item needs a new version.
    if ((new_version_ && v.Kind == kind::kChannelWithPages) || v.Kind == kind::kChannelFollowing)
      v.LastChangeTime = static_cast<field_type::Time>(now);
    // With a warning_count of 10, the tenth failure in a row shows on screen even when
    // NotifyOnScreen is off. E-mail and pager still need their own settings. StoreVersion clears
    // notify_ for a first retrieval, which is therefore not announced.
    const bool warn = v.ConsecutiveFailures >= warning_count;
    if (notify_ && (new_version_ || warn)) {
      if (v.NotifyOnScreen == 1 || warn) v.NotifyPending |= notify_bit::kOnScreen;
      if (v.NotifyEmail == 1) v.NotifyPending |= notify_bit::kEmail;
      if (v.NotifyPager == 1) v.NotifyPending |= notify_bit::kPager;
    }
  });
  PostImage(id_, RestingImageNow(false));
  env_.doc->SetModified();
  env_.tree->Post(MsgWorkerDone{failed_, slot_});
}

// A stopped update counts neither as a success nor as a failure, so the statistics stay untouched.
void UpdateWorkerRun::StopPath() {
  item_->SetUpdateState(state::kIdle);
  RemoveQuietly(retrieval_file_);
  RemoveQuietly(preparation_file_);
  PostImage(id_, RestingImageNow(true));
  env_.tree->Post(MsgWorkerDone{true, slot_});
}

// Unlike StopPath this marks the document modified, since files or records may have changed before
// the missing record was noticed.
void UpdateWorkerRun::EndAtOnce() {
  item_->SetUpdateState(state::kIdle);
  RemoveQuietly(retrieval_file_);
  RemoveQuietly(preparation_file_);
  PostImage(id_, RestingImageNow(false));
  env_.doc->SetModified();
  env_.tree->Post(MsgWorkerDone{true, slot_});
}

}  // namespace tl
