/*
 * Carries one command from opening to closing by driving the engine and turning its messages into
 * output. Open starts the engine, or marks the session remote when a busy directory's command can
 * be forwarded; Close shuts it down, draining messages on the way. Messages reach the tree through
 * the monitor's view when there is a monitor and through this session's own queue otherwise, and
 * both routes end in Present for pages to print.
 */
#include "cli/session.h"

#include <cstdio>

namespace tl::cli {

Session::Session(const GlobalOptions& options)
    : options_(options), ui_(options.yes), engine_(doc_ui_, queue_, queue_, clock_) {}

int Session::OpenSettingsOnly() {
  std::string ignored;
  engine_.OpenKey(&ignored);
  engine_.ReadSettings(options_.settings_file);
  return kExitOk;
}

int Session::Open(bool read_only_command, bool monitoring, bool auto_update, bool forwardable) {
  EngineStart start;
  start.settings_file = options_.settings_file;
  start.wait_for_lock = options_.wait;
  start.read_only_when_busy = read_only_command;
  start.monitoring = monitoring;
  start.auto_update = auto_update;
  // The monitor exists only once Start is under way, so its presenter is set from this callback.
  start.before_profile = [this] {
    if (Monitor* monitor = engine_.monitor())
      monitor->view().SetPresenter([this](const TreeMessage& message) { Present(message); });
  };
  std::string error;
  if (!engine_.Start(start, &error)) {
    if (forwardable && engine_.busy()) {
      // The monitor holding the directory carries the command out.
      remote_ = true;
      // The status is kExitOk although no engine runs here: the caller has to ask remote() before
      // it uses the document.
      return kExitOk;
    }
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return kExitNothingDone;
  }
  Drain();
  return kExitOk;
}

// Without a started engine, as after OpenSettingsOnly, there is nothing to save and the answer is
// kExitOk.
int Session::Close() {
  if (!engine_.started()) return kExitOk;
  EngineShutdownSteps steps;
  steps.process_messages = [this] { Drain(); };
  // Tests the pointer and does not call notifications(), which would create the client merely to
  // end it.
  steps.before_deletions = [this] {
    if (notifications_) TerminateIfIdle(notifications_->client());
  };
  if (engine_.Shutdown(steps)) return kExitOk;
  std::fprintf(stderr, "The profile %s could not be saved.\n", doc().ProfilePath().c_str());
  return kExitNothingDone;
}

// The dispatcher holds on to the client, so the client is made first. The settings come through a
// callback and are read afresh at each call.
NotificationDispatcher& Session::notifications() {
  if (!notifications_) {
    notifier_ = std::make_unique<NotifierClient>(
        DefaultNotifierProgram(app().ini_path, app().installation_dir, app().cache_dir));
    notifications_ = std::make_unique<NotificationDispatcher>(
        doc(), *notifier_, ui_, [this] { return NotifySettingsFrom(app()); },
        MailRuns::kUntilSettled);
  }
  return *notifications_;
}

void Session::Drain() {
  // With a monitor its loop owns the queue: worker-done messages must reach
  // the scheduler.
  if (Monitor* monitor = engine_.monitor()) {
    monitor->view().ProcessPending();
    return;
  }
  // Apply answers false for a message that is not the tree's; that one is offered to Present.
  for (auto& message : queue_.Take())
    if (!tree().Apply(message)) Present(message);
}

void Session::Present(const TreeMessage& message) {
  const auto* show = std::get_if<MsgShowChannel>(&message);
  if (!show) return;
  ViewEnvironment env = ViewEnv();
  if (auto shown = ShowStored(env, CWathDoc::kNoItem, show->source, show->display))
    std::printf("%s\n", shown->shown().c_str());
}

ViewOptions Session::DefaultViewOptions() const {
  return ViewOptionsFrom(engine_.app().settings.presentation);
}

ViewEnvironment Session::ViewEnv() {
  return ViewEnvironment{doc(), app().working_dir, DefaultViewOptions()};
}

// Counts the ancestors below the root: an entry directly under the root gives 0, one inside it 1,
// and so on.
int Session::DepthOf(int id) const {
  auto& order = engine_.doc().tree_order();
  if (!order.Contains(id)) return -1;
  int depth = 0;
  for (auto parent = order.Parent(id); parent && *parent != TreeOrder::kRoot;
       parent = order.Parent(*parent))
    ++depth;
  return depth;
}

}  // namespace tl::cli
