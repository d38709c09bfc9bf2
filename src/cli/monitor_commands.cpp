// update, run, stop, stats, status, mark-seen, mark-unseen.
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/commands.h"
#include "schedule/control_channel.h"
#include "schedule/marking.h"
#include "schedule/status_text.h"

namespace tl::cli {

namespace {

using nlohmann::json;

int Usage(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  PrintUsage();
  return kExitUsage;
}

json FinishedJson(const FinishedUpdate& f) {
  return {{"Id", f.id},
          {"Name", f.name},
          {"Failed", f.failed},
          {"LastError", f.last_error},
          {"Kind", f.kind}};
}

std::string Dump(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

void PrintFinishedLine(const FinishedUpdate& f) {
  std::printf("%d\t%s\t%s\n", f.id, f.name.c_str(),
              f.last_error.empty() ? "ok" : f.last_error.c_str());
  std::fflush(stdout);
}

}  // namespace

int RunUpdate(Session& session, const Args& args) {
  bool all = false;
  std::vector<int> ids;
  for (const auto& a : args) {
    if (a == "--all") {
      all = true;
      continue;
    }
    auto item = ItemOrComplain(session, a);
    if (!item) return kExitNothingDone;
    ids.push_back(item->GetId());
  }
  if (!all && ids.empty()) return Usage("update needs --all or at least one Id.");
  const int messages_before = session.ui().shown();
  auto finished = session.monitor().Update(ids, all);
  if (session.options().json) {
    json out = json::array();
    for (const auto& f : finished) out.push_back(FinishedJson(f));
    std::cout << Dump(out, 2) << "\n";
  } else {
    for (const auto& f : finished) PrintFinishedLine(f);
  }
  return finished.empty() && session.ui().shown() > messages_before ? kExitNothingDone : kExitOk;
}

int RunMonitorLoop(Session& session, const Args& args) {
  for (const auto& a : args)
    if (a != "--no-schedule") return Usage("Unknown option " + a + " for run.");
  const bool json_lines = session.options().json;
  session.monitor().SetFinishedListener([json_lines](const FinishedUpdate& f) {
    if (json_lines) {
      std::printf("%s\n", Dump(FinishedJson(f), -1).c_str());
      std::fflush(stdout);
    } else {
      PrintFinishedLine(f);
    }
  });

  ControlServer control;
  std::string error;
  if (!control.Start(
          session.app().cache_dir,
          [&session](const std::string& request) {
            return AnswerControlRequest(session.monitor(), request);
          },
          &error))
    std::fprintf(stderr, "Stop requests cannot reach this monitor: %s\n", error.c_str());

  // SIGINT and SIGTERM (blocked since start-up) end the loop; the shutdown
  // sequence follows in Close.
  const sigset_t signals = StopSignals();
  std::stop_source stop;
  std::jthread waiter([&signals, &stop] {
    int received = 0;
    sigwait(&signals, &received);
    stop.request_stop();
  });
  session.monitor().Run(stop.get_token());
  control.Stop();
  return kExitOk;
}

int RunStop(Session& session, const Args& args) {
  if (args.size() > 1) return Usage("stop takes at most one Id.");
  std::string request = args.empty() ? "STOP" : "STOP " + args[0];
  std::string reply;
  if (!SendControlRequest(session.app().cache_dir, request, &reply)) {
    std::fputs("No Tidelantern monitor is running on this working directory.\n", stderr);
    return kExitNothingDone;
  }
  if (reply != "ok") {
    std::fprintf(stderr, "%s\n", reply.c_str());
    return kExitNothingDone;
  }
  return kExitOk;
}

int RunStats(Session& session, const Args& args) {
  if (args.size() != 1) return Usage("stats takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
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
              dialog->name.c_str(), dialog->type.c_str(), dialog->location.c_str(),
              MessageLines(dialog->status).c_str(), MessageLines(dialog->statistics).c_str());
  return kExitOk;
}

int RunStatus(Session& session, const Args& args) {
  if (args.size() != 1) return Usage("status takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  auto texts = ShowStatus(session.doc(), item->GetId());
  if (!texts) return kExitNothingDone;
  if (session.options().json)
    std::cout << Dump({{"First", texts->first}, {"Second", texts->second}}, 2) << "\n";
  else
    std::printf("%s\n%s\n", texts->first.c_str(), texts->second.c_str());
  return kExitOk;
}

int RunMarkSeen(Session& session, const Args& args) {
  if (args.size() != 1) return Usage("mark-seen takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  MarkSeen(session.doc(), item->GetId());
  session.Drain();
  return kExitOk;
}

int RunMarkUnseen(Session& session, const Args& args) {
  if (args.size() != 1) return Usage("mark-unseen takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  MarkUnseen(session.doc(), item->GetId());
  session.Drain();
  return kExitOk;
}

}  // namespace tl::cli
