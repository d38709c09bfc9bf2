#include "update/page_fetch.h"

#include "analysis/page_scan.h"
#include "base/clock.h"
#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/doc.h"
#include "model/ports.h"
#include "net/http_message.h"
#include "update/update_worker.h"

namespace tl {

namespace {

// Moves are followed without counting an attempt; a chain this long is a loop.
constexpr int kMaxMoves = 10;

class PageFetchRun {
 public:
  PageFetchRun(const PageFetchEnv& env, std::shared_ptr<CProfile> item, int slot)
      : env_(env), item_(std::move(item)), slot_(slot) {}

  void Run();

 private:
  enum class Outcome { kFetched, kNotFetched, kStopped };

  bool IsCurrent();
  Outcome Fetch(std::string& header);
  // Calls `request` as one timed attempt.
  FetchResult Timed(const std::function<FetchResult(const FetchControl&)>& request);
  std::time_t Now() const { return env_.clock->Now(); }

  // Held by reference, so the environment has to outlive the thread.
  const PageFetchEnv& env_;
  std::shared_ptr<CProfile> item_;
  int slot_;
  std::string scratch_;
  bool failed_ = false;
  std::string last_result_;
};

FetchResult PageFetchRun::Timed(const std::function<FetchResult(const FetchControl&)>& request) {
  return TimedFetch(item_, *env_.clock, request);
}

// Only kFailure is repeated. When the last attempt fails too, the answer is true although nothing
// was compared: that keeps Run from fetching, and failed_ makes it book a failure. Other outcomes
// go on to the comparison, where a missing Last-Modified line on either side counts as changed and
// leaves the matter to Fetch.
bool PageFetchRun::IsCurrent() {
  const std::string location = item_->GetLocation();
  for (int attempt = 1; attempt <= env_.retries; ++attempt) {
    const FetchResult result =
        Timed([&](const FetchControl& control) { return env_.fetcher->Head(location, control); });
    if (result.outcome == FetchOutcome::kFailure) {
      if (attempt == env_.retries) {
        failed_ = true;
        last_result_ = result.text;
        return true;  // nothing is fetched
      }
      continue;
    }
    const std::string now_line = LastModifiedLine(result.text);
    const std::string stored_line = LastModifiedLine(item_->GetCheckStamp());
    return !now_line.empty() && !stored_line.empty() && now_line == stored_line;
  }
  return false;
}

PageFetchRun::Outcome PageFetchRun::Fetch(std::string& header) {
  int moves = 0;
  // The loop header does not advance attempt; only the failure case does. With 4 retries, three
  // failures are repeated and the fourth is final, however many moves lie between them.
  for (int attempt = 1; attempt <= env_.retries;) {
    const std::string location = item_->GetLocation();
    FetchResult result = Timed([&](const FetchControl& control) {
      return env_.fetcher->GetToFile(location, scratch_, control);
    });
    bool last = attempt == env_.retries;
    switch (result.outcome) {
      case FetchOutcome::kPermanentFailure:
        result.text.erase(0, 1);  // kept in the three-star form; repeating will not help
        last = true;
        [[fallthrough]];
      case FetchOutcome::kFailure:
        if (!last) {
          ++attempt;
          continue;
        }
        item_->WithLock([](ProfileValues& v) { ++v.IncorrectLinks; });
        failed_ = true;
        last_result_ = result.text;
        return Outcome::kNotFetched;
      // Asking again without a login would end the same way, so this is final at once, and it is
      // not counted as an incorrect link.
      case FetchOutcome::kLoginRequired:
        failed_ = true;
        last_result_ = result.text;
        return Outcome::kNotFetched;
      case FetchOutcome::kInterrupted:
        return Outcome::kStopped;
      case FetchOutcome::kReference:
        // Ten moves are followed; the eleventh ends the fetch as a failure.
        if (++moves > kMaxMoves) {
          item_->WithLock([](ProfileValues& v) { ++v.IncorrectLinks; });
          failed_ = true;
          last_result_ = std::string(http_text::kMoved);
          return Outcome::kNotFetched;
        }
        // The new location is stored in the item, so the next pass reads it at the top of the loop
        // and later runs start from it.
        item_->SetLocation(result.new_location);
        env_.doc->SetModified();
        continue;  // not counted
      case FetchOutcome::kSuccess:
        header = std::move(result.text);
        return Outcome::kFetched;
    }
  }
  return Outcome::kNotFetched;
}

void PageFetchRun::Run() {
  const ProfileValues v = item_->Snapshot();
  scratch_ = RetrievalFilePath(env_.directories.work, slot_, v.FileExt);
  item_->ResetRunFigures(Now());

  const bool first_time = v.CheckStamp.empty();
  const bool fetch = first_time || v.AlwaysRetrieve == 1 || !IsCurrent();
  if (fetch && !failed_) {
    std::string header;
    const Outcome outcome = Fetch(header);
    if (outcome == Outcome::kStopped) {
      item_->SetUpdateState(state::kIdle);
      RemoveQuietly(scratch_);
      env_.tree->Post(MsgAdminFetchDone{true, slot_});
      return;
    }
    if (outcome == Outcome::kFetched) {
      item_->WithLock([](ProfileValues& values) {
        ++values.PagesRetrieved;
        ++values.RelevantCount;
        ++values.RelevantPages;
        values.SuccessSinceChange = 0;
        values.FailureSinceChange = 0;
      });
      CommandEnvironment command_env;
      command_env.directories = env_.directories;
      command_env.slot = slot_;
      command_env.ui = env_.ui;
      command_env.tree = env_.tree;
      command_env.doc = env_.doc;
      command_env.item = item_;
      if (env_.http_settings) command_env.download = DownloadOptionsOf(env_.http_settings->Get());
      command_env.stop_requested = [item = item_] { return tl::StopRequested(*item); };
      if (RunCommandFile(scratch_, first_time, command_env) == 1) {
        item_->SetCheckStamp(header);
        item_->SetLastChangeTime(static_cast<field_type::Time>(Now()));
      }
      env_.doc->SetModified();
    }
  }
  RemoveQuietly(scratch_);

  const std::time_t now = Now();
  item_->WithLock([&](ProfileValues& values) {
    if (failed_) {
      values.LastError = last_result_;
      ++values.ConsecutiveFailures;
      ++values.FailureCount;
      ++values.FailureSinceChange;
    } else {
      values.LastError.clear();
      values.ConsecutiveFailures = 0;
      ++values.SuccessCount;
      ++values.SuccessSinceChange;
    }
    values.UpdateState = state::kIdle;
    values.LastMonitoredTime = static_cast<field_type::Time>(now);
  });
  env_.doc->SetModified();
  env_.tree->Post(MsgAdminFetchDone{failed_, slot_});
}

}  // namespace

int PageFetchMain(PageFetchStart start) {
  const PageFetchEnv* env = start.env;
  if (!start.item) return start.slot;
  if (!env || !env->doc || !env->tree || !env->ui || !env->clock || !env->fetcher) {
    // Cannot run: the item waits again and the fetch slot is handed back.
    start.item->SetUpdateState(state::kWaiting);
    if (env && env->tree) env->tree->Post(MsgAdminFetchDone{true, start.slot});
    return start.slot;
  }
  PageFetchRun run(*env, std::move(start.item), start.slot);
  run.Run();
  return start.slot;
}

}  // namespace tl
