// update, run, notify, stop, quit, stats, status, mark-seen, mark-unseen.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "net/http_message.h"
#include "schedule/control_channel.h"
#include "schedule/control_requests.h"
#include "schedule/marking.h"
#include "schedule/notify_seams.h"
#include "schedule/status_text.h"

namespace tl::cli {

namespace {

using nlohmann::json;

json FinishedJson(const FinishedUpdate& f) {
  return {{"Id", f.id},
          {"Name", f.name},
          {"Failed", f.failed},
          {"LastError", f.last_error},
          {"Kind", f.kind}};
}

// An indent of 2 gives the readable form; -1 puts the whole value on one line, which `run` uses to
// print one object per update. Invalid UTF-8 is replaced, since the default handler would throw.
std::string Dump(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Writes Id, name and outcome separated by tabs, as in 12, News, ok. A stopped update is shown as
// interrupted even when it also has an error text.
void PrintFinishedLine(const FinishedUpdate& f) {
  const std::string outcome = f.stopped              ? std::string(http_text::kInterrupted)
                              : f.last_error.empty() ? std::string("ok")
                                                     : f.last_error;
  std::printf("%d\t%s\t%s\n", f.id, Printable(f.name).c_str(), Printable(outcome).c_str());
  // Into a pipe or file stdout is buffered in blocks; without the flush a reader would get the
  // lines late and in bunches.
  std::fflush(stdout);
}

}  // namespace

int RunUpdate(Session& session, const Args& args) {
  bool all = false;
  for (const auto& a : args) all = all || a == "--all";
  if (!all && args.empty()) return UsageError("update needs --all or at least one Id.");
  const bool json_out = session.options().json;
  const int messages_before = session.ui().shown();
  std::vector<FinishedUpdate> finished;
  int interrupted = 0;  // the exit status of updates a signal interrupted here
  // Another process holds the directory. Main has blocked the signals and this branch starts no
  // watcher, so without the unblocking an interrupt would stay pending for as long as the wait
  // lasts.
  if (session.remote()) {
    // The updates run in the monitor, which carries on: an interrupt only
    // ends the waiting here.
    UnblockStopSignals();
    // The arguments are sent as typed, --all included, and the Ids are not looked up here; `update
    // --all` becomes the words UPDATE and --all.
    std::vector<std::string> words{"UPDATE"};
    words.insert(words.end(), args.begin(), args.end());
    auto answer = Forward(session, words, [json_out](const FinishedUpdate& f) {
      if (!json_out) PrintFinishedLine(f);
    });
    if (!answer) return NoMonitor(session);
    // A status other than 0 ends the command here, before the JSON array is printed. Otherwise the
    // received updates join the path of the local ones, so output and exit status are worked out
    // the same way.
    if (answer->status != kExitOk) return answer->status;
    finished = std::move(answer->finished);
  } else {
    std::vector<int> ids;
    // All Ids are resolved before the first update starts, so one unknown Id ends the command with
    // nothing updated. An item whose command files are held gets a notice but is still queued.
    for (const auto& a : args) {
      if (a == "--all") continue;
      auto item = ItemOrComplain(session, a);
      if (!item) return kExitNothingDone;
      if (item->GetCommandFileHeld() != 0)
        std::fprintf(stderr,
                     "The item %d waits for your consent to run its command files: "
                     "tidelantern-cli allow %d\n",
                     item->GetId(), item->GetId());
      ids.push_back(item->GetId());
    }
    // Lines as each update ends, so an interrupted run has shown what it did.
    session.monitor().SetFinishedListener([&finished, json_out](const FinishedUpdate& f) {
      finished.push_back(f);
      if (!json_out) PrintFinishedLine(f);
    });
    StopSignalWatcher signals;
    session.monitor().Update(ids, all, signals.token());
    // Interrupted: the running updates are stopped and waited for here, so
    // their lines come before the end; Close then saves.
    if (signals.received()) {
      // Shutdown comes while the listener is still set, so the updates it stops are also printed
      // and collected.
      session.monitor().Shutdown();
      interrupted = signals.ExitStatus();
    }
    session.monitor().SetFinishedListener(nullptr);
    // The notifications wait for the next command after an interrupt.
    if (!interrupted) session.notifications().RunStep();
  }
  if (json_out) {
    json out = json::array();
    for (const auto& f : finished) out.push_back(FinishedJson(f));
    std::cout << Dump(out, 2) << "\n";
  }
  // The order decides the status. A signal comes first, though the JSON above is already printed;
  // then 1 when nothing finished and a message was shown; then 3 when an update failed. No updates
  // and no message count as done, with 0.
  if (interrupted) return interrupted;
  if (finished.empty() && session.ui().shown() > messages_before) return kExitNothingDone;
  const bool any_failed =
      std::any_of(finished.begin(), finished.end(), [](const auto& f) { return f.failed; });
  return any_failed ? kExitUpdateFailed : kExitOk;
}

int RunMonitorLoop(Session& session, const Args& args) {
  for (const auto& a : args)
    if (a != "--no-schedule") return UsageError("Unknown option " + a + " for run.");
  const bool json_lines = session.options().json;
  bool any_failed = false;
  session.monitor().SetFinishedListener([json_lines, &any_failed](const FinishedUpdate& f) {
    // The flag is never reset, so a single failed update makes the whole run end with 3, even if
    // the same item succeeds later.
    any_failed = any_failed || f.failed;
    if (json_lines) {
      std::printf("%s\n", Dump(FinishedJson(f), -1).c_str());
      std::fflush(stdout);
    } else {
      PrintFinishedLine(f);
    }
  });

  // The request handler holds a reference to `target`. Declared before the server, it is destroyed
  // after it, and control.Stop is called below before either goes.
  ControlTarget target{session.monitor(), session.doc_ui(), session.app().working_dir, {}};
  ControlServer control;
  std::string error;
  // A control channel that cannot start is reported but does not end the run: updates go on, only
  // requests such as `stop` or `update` from other processes find no listener.
  if (!control.Start(
          session.app().cache_dir,
          [&target](const std::string& request, const ControlServer::Send& send,
                    std::stop_token stop) { AnswerControlRequest(target, request, send, stop); },
          &error))
    std::fprintf(stderr, "Requests from other processes cannot reach this monitor: %s\n",
                 error.c_str());

  // SIGINT and SIGTERM (blocked since start-up; `quit` sends SIGTERM) end the
  // loop; the shutdown sequence follows in Close.
  StopSignalWatcher signals;
  AttachNotifications(session.monitor(), session.notifications());
  // Blocks until the watcher's token is triggered. Requests are answered on the server's side
  // meanwhile, so the server is stopped only after the loop has ended.
  session.monitor().Run(signals.token());
  control.Stop();
  return any_failed ? kExitUpdateFailed : kExitOk;
}

// One notification step is run and the status is 0 whether or not there was something to announce.
int RunNotify(Session& session, const Args& args) {
  if (!args.empty()) return UsageError("notify takes no arguments.");
  session.notifications().RunStep();
  return kExitOk;
}

// The item is not looked up here, because only the settings are open: the Id travels as text, as
// STOP 12, and the monitor judges it. Without an Id the request is the single word STOP.
int RunStop(Session& session, const Args& args) {
  if (args.size() > 1) return UsageError("stop takes at most one Id.");
  std::vector<std::string> words{"STOP"};
  words.insert(words.end(), args.begin(), args.end());
  return ForwardOrBusy(session, words);
}

// The status is the one the monitor sends back, or kExitNothingDone with a message when none
// listens.
int RunQuit(Session& session, const Args& args) {
  if (!args.empty()) return UsageError("quit takes no arguments.");
  return ForwardOrBusy(session, {"QUIT"});
}

int RunStats(Session& session, const Args& args) {
  if (args.size() != 1) return UsageError("stats takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  // The current time is passed in, so the statistics are worked out for the moment of the call. An
  // empty answer ends with 1 and prints nothing.
  auto dialog = ShowStatistics(session.doc(), item->GetId(), std::time(nullptr));
  if (!dialog) return kExitNothingDone;
  if (session.options().json) {
    std::cout << Dump({{"Name", dialog->name},
                       {"Type", dialog->type},
                       {"Location", dialog->location},
                       {"Status", dialog->status},
                       {"Statistics", dialog->statistics}},
                      2)
              << "\n";
    return kExitOk;
  }
  std::printf("Name:\n%s\nType:\n%s\nLocation:\n%s\nStatus\n%s\nStatistics\n%s\n",
              Printable(dialog->name).c_str(), dialog->type.c_str(),
              Printable(dialog->location).c_str(),
              Printable(MessageLines(dialog->status), true).c_str(),
              Printable(MessageLines(dialog->statistics), true).c_str());
  return kExitOk;
}

int RunStatus(Session& session, const Args& args) {
  if (args.size() != 1) return UsageError("status takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  // The pair holds the same two texts that `show` prints as Status and Status Detail.
  auto texts = ShowStatus(session.doc(), item->GetId());
  if (!texts) return kExitNothingDone;
  if (session.options().json)
    std::cout << Dump({{"First", texts->first}, {"Second", texts->second}}, 2) << "\n";
  else
    std::printf("%s\n%s\n", Printable(texts->first).c_str(), Printable(texts->second).c_str());
  return kExitOk;
}

namespace {

// Shared by mark-seen and mark-unseen, which differ only in `seen`.
int Mark(Session& session, const Args& args, bool seen) {
  if (args.size() != 1)
    return UsageError(std::string(seen ? "mark-seen" : "mark-unseen") + " takes one Id.");
  // Checked before the lookup, so that the process holding the directory resolves the Id against
  // its own records and makes the change there.
  if (session.remote()) return ForwardOrBusy(session, {seen ? "SEEN" : "UNSEEN", args[0]});
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  // The result of the marking is not looked at, so an item that already had the wanted mark also
  // ends with 0.
  seen ? MarkSeen(session.doc(), item->GetId()) : MarkUnseen(session.doc(), item->GetId());
  session.Drain();
  return kExitOk;
}

}  // namespace

int RunMarkSeen(Session& session, const Args& args) { return Mark(session, args, true); }

int RunMarkUnseen(Session& session, const Args& args) { return Mark(session, args, false); }

}  // namespace tl::cli
