// Handing a command to the monitor that holds the working directory (`run`
// or the desktop program), and taking its answer as if the command had run
// here.
#include <cstdio>

#include "cli/commands.h"
#include "schedule/control_channel.h"

namespace tl::cli {

// Each reply line is split into fields and acted on only when both its first word and its field
// count match; other lines are passed over. The status stays kExitNothingDone until an END line
// brings the monitor's own.
std::optional<RemoteAnswer> Forward(Session& session, const std::vector<std::string>& words,
                                    const std::function<void(const FinishedUpdate&)>& finished) {
  RemoteAnswer answer;
  bool complete = false;
  const bool reached =
      SendControlRequest(session.app().cache_dir, JoinFields(words), [&](const std::string& line) {
        const std::vector<std::string> f = SplitFields(line);
        if (f[0] == "MSG" && f.size() == 2) {
          session.ui().Tell(f[1]);
        } else if (f[0] == "ERR" && f.size() == 2) {
          std::fprintf(stderr, "%s\n", f[1].c_str());
        } else if (f[0] == "SHOWN" && f.size() == 2) {
          answer.shown = f[1];
        } else if (f[0] == "FINISHED" && f.size() == 6) {
          // A line with the fields FINISHED, 12, 1, 4, News, timeout becomes id 12, failed, kind
          // 4, name "News" and last_error "timeout". Only the text "1" counts as failed.
          FinishedUpdate update;
          update.id = std::atoi(f[1].c_str());
          update.failed = f[2] == "1";
          update.kind = std::atoi(f[3].c_str());
          update.name = f[4];
          update.last_error = f[5];
          // The callback runs before the move, which may leave the name and the error text empty.
          if (finished) finished(update);
          answer.finished.push_back(std::move(update));
        } else if (f[0] == "END" && f.size() == 2) {
          answer.status = std::atoi(f[1].c_str());
          complete = true;
        }
      });
  // No listener gives nullopt, so the caller can say that no monitor runs. A connection that
  // closes before END still gives an answer, with the updates received so far and
  // kExitNothingDone.
  if (!reached) return std::nullopt;
  if (!complete) {
    std::fputs("The Tidelantern process holding the working directory ended before it answered.\n",
               stderr);
    answer.status = kExitNothingDone;
  }
  return answer;
}

int ForwardOrBusy(Session& session, const std::vector<std::string>& words) {
  auto answer = Forward(session, words);
  if (!answer) return NoMonitor(session);
  return answer->status;
}

int NoMonitor(Session& session) {
  // Held, but by a process that takes no requests.
  if (session.remote())
    std::fprintf(stderr, "%s\n", kWorkdirInUse);
  else
    std::fputs(kNoMonitor, stderr);
  return kExitNothingDone;
}

}  // namespace tl::cli
