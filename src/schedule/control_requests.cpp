#include "schedule/control_requests.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "schedule/marking.h"

namespace tl {

namespace {

constexpr auto kSettlePeriod = std::chrono::milliseconds(200);

// The answer lines on their way from the loop thread to the connection.
class Reply {
 public:
  void Line(std::vector<std::string> fields) {
    std::lock_guard guard(mutex_);
    lines_.push_back(JoinFields(fields));
    changed_.notify_all();
  }
  void End(int status) {
    std::lock_guard guard(mutex_);
    if (ended_) return;
    lines_.push_back(JoinFields({"END", std::to_string(status)}));
    ended_ = true;
    changed_.notify_all();
  }
  // Sends what came, waiting up to `period` for more; false once the answer
  // is complete, the peer is gone or the server stops.
  bool Pass(const ControlServer::Send& send, std::stop_token stop,
            std::chrono::milliseconds period) {
    std::deque<std::string> lines;
    bool ended = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, stop, period, [this] { return !lines_.empty(); });
      lines.swap(lines_);
      ended = ended_;
    }
    for (const auto& line : lines)
      if (!send(line)) return false;
    return !ended && !stop.stop_requested();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

// The messages of a command done for another process: sent, never shown.
// A question is answered No and a command-file dialog Quit, as the command
// line does without --yes.
class ReplyUi final : public UserInterfacePort {
 public:
  explicit ReplyUi(std::shared_ptr<Reply> reply) : reply_(std::move(reply)) {}
  MessageAnswer ShowMessage(const std::string& text, const std::string&, MessageIcon,
                            MessageButtons buttons) override {
    reply_->Line({"MSG", text});
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
  }
  std::optional<LoginAnswer> AskLogin(const LoginRequest&) override { return std::nullopt; }
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override {
    reply_->Line({"MSG", CommandDialogLines(dialog)});
    return dialog.kind == CommandDialogKind::Message ? CommandDialogAnswer::Continue
                                                     : CommandDialogAnswer::Quit;
  }

 private:
  std::shared_ptr<Reply> reply_;
};

std::optional<ViewMode> ModeOf(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '3') return std::nullopt;
  return static_cast<ViewMode>(text[0] - '0');
}

// The work of one request, on the loop thread; ends the reply unless it
// leaves that to the updates it waits for.
void Carry(ControlTarget& target, const std::vector<std::string>& words,
           const std::shared_ptr<Reply>& reply,
           const std::shared_ptr<Monitor::UpdateWatch>& watch) {
  ReplyUi ui(reply);
  RedirectingUi::Scope redirect(ui);
  Monitor& monitor = target.monitor;
  CWathDoc& doc = monitor.doc();
  const std::string& verb = words[0];
  const std::vector<std::string> args(words.begin() + 1, words.end());

  if (verb == "STOP" && args.empty()) {
    if (monitor.scheduler().CanStopAll()) monitor.scheduler().StopAll();
    reply->End(0);
    return;
  }
  if (verb == "UPDATE") {
    bool all = false;
    std::vector<int> ids;
    for (const auto& a : args) {
      if (a == "--all") {
        all = true;
        continue;
      }
      auto item = ItemByIdText(doc, a);
      if (!item) {
        reply->Line({"ERR", NoItemText(a)});
        reply->End(1);
        return;
      }
      ids.push_back(item->GetId());
    }
    if (all) monitor.scheduler().UpdateAll();
    for (int id : ids) monitor.scheduler().UpdateCurrent(id);
    for (const auto& item : doc.Items()) {
      const int state = item->GetUpdateState();
      const bool busy =
          state == state::kWaiting || state == state::kUpdating || state == state::kStopRequested;
      if (busy && (all || std::find(ids.begin(), ids.end(), item->GetId()) != ids.end()))
        watch->pending.insert(item->GetId());
    }
    watch->finished = [reply](const FinishedUpdate& f) {
      reply->Line({"FINISHED", std::to_string(f.id), f.failed ? "1" : "0", std::to_string(f.kind),
                   f.name, f.last_error});
    };
    monitor.Watch(watch);
    return;
  }
  if (args.empty()) {
    reply->Line({"ERR", "unknown request"});
    reply->End(2);
    return;
  }
  auto item = ItemByIdText(doc, args[0]);
  if (!item) {
    reply->Line({"ERR", NoItemText(args[0])});
    reply->End(1);
    return;
  }
  const int id = item->GetId();
  if (verb == "STOP") {
    monitor.scheduler().StopCurrent(id);
  } else if (verb == "SEEN" || verb == "UNSEEN") {
    verb == "SEEN" ? MarkSeen(doc, id) : MarkUnseen(doc, id);
    // Saved at once, so that a command that reads the profile beside the
    // monitor sees the change.
    if (doc.IsModified()) doc.SaveProfile();
  } else if (verb == "VIEW" && args.size() == 5 && ModeOf(args[1])) {
    ViewOptions options;
    options.preference = *ModeOf(args[1]);
    options.show_deleted = args[3] == "1";
    options.show_relevant = args[4] == "1";
    ViewEnvironment env{doc, target.working_dir, options};
    const auto display = ViewAsAsked(env, id, ModeOf(args[2]));
    if (!display) {
      reply->End(1);
      return;
    }
    reply->Line({"SHOWN", display->shown()});
    if (target.show) target.show(*display);
  } else {
    reply->Line({"ERR", "unknown request"});
    reply->End(2);
    return;
  }
  reply->End(0);
}

}  // namespace

std::shared_ptr<CProfile> ItemByIdText(const CWathDoc& doc, const std::string& text) {
  if (text.empty() || text.size() > 10) return nullptr;
  for (char c : text)
    if (c < '0' || c > '9') return nullptr;
  const long long value = std::stoll(text);
  if (value > 0x7fffffff) return nullptr;
  return doc.FindItem(static_cast<int>(value));
}

std::string NoItemText(const std::string& text) {
  return "There is no item with the Id " + text + ".";
}

std::optional<PaneDisplay> ViewAsAsked(ViewEnvironment& env, int id, std::optional<ViewMode> mode) {
  if (!mode) return ViewChannel(env, id);
  if (*mode == ViewMode::NoHighlights) return ShowStored(env, id);
  // The pop-up menu's modes: a missing update is said, not passed over.
  return ShowUpdates(env, id, *mode, false);
}

void AnswerControlRequest(ControlTarget& target, const std::string& request,
                          const ControlServer::Send& send, std::stop_token stop) {
  const std::vector<std::string> words = SplitFields(request);
  if (words[0] == "QUIT") {
    // The shutdown of SIGTERM, which saves and ends the program.
    send(JoinFields({"END", "0"}));
    ::kill(::getpid(), SIGTERM);
    return;
  }
  auto reply = std::make_shared<Reply>();
  auto watch = std::make_shared<Monitor::UpdateWatch>();
  Monitor& monitor = target.monitor;
  // A copy: the command may run after this connection has ended.
  monitor.PostCommand(
      [target, words, reply, watch]() mutable { Carry(target, words, reply, watch); });
  const bool update = words[0] == "UPDATE";
  // Commands run in the order posted, so these follow the queuing above.
  auto settle = [&monitor, reply, watch] {
    monitor.PostCommand([&monitor, reply, watch] {
      monitor.SettleWatches();
      if (watch->pending.empty()) reply->End(0);
    });
  };
  while (reply->Pass(send, stop, kSettlePeriod))
    if (update) settle();
}

}  // namespace tl
