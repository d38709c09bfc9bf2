// Starts the two notification workers (from the scheduler's step, see
// schedule/notify_seams.h), each on a thread of its own and at most one of
// each at a time, and runs the notification step of the command line.
//
// Threads: construct, the starters and RunStep on the front end's thread.
// The workers post MsgOnScreenNotifyDone and MsgNotifyDone when they end;
// the scheduler's handlers clear the running marks. The destructor asks a
// running mail and pager worker to stop and waits for both.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "notify/notify_workers.h"

namespace tl {

// What one start of the mail and pager worker does: hand over one message
// (the desktop, whose timer starts it every minute), or, for the command
// line, go on until nothing is pending and the last hand-over's outcome is
// examined, waiting at most kPerMessageWait for each message.
enum class MailRuns { kOnePerStart, kUntilSettled };

inline constexpr std::chrono::milliseconds kPerMessageWait = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kSettlePoll = std::chrono::milliseconds(200);

class NotificationDispatcher {
 public:
  // `settings` is asked for a fresh copy of the values at every start.
  NotificationDispatcher(CWathDoc& doc, NotifierClient& client, OnScreenPort& screen,
                         std::function<NotifySettings()> settings,
                         MailRuns mail_runs = MailRuns::kOnePerStart);
  ~NotificationDispatcher();
  NotificationDispatcher(const NotificationDispatcher&) = delete;
  NotificationDispatcher& operator=(const NotificationDispatcher&) = delete;

  bool StartOnScreen();
  bool StartMailAndPager();

  // The command line's notification step, on the calling thread: the mail
  // and pager worker until nothing is pending and the last hand-over's
  // outcome is examined (waiting at most `per_message` for each), then the
  // on-screen worker.
  void RunStep(std::chrono::milliseconds per_message = kPerMessageWait,
               std::chrono::milliseconds poll = kSettlePoll);

  // True while a worker thread runs.
  bool running() const { return running_.load() > 0; }

  PublishNotifications& publish() { return publish_; }
  NotifierClient& client() { return *context_.client; }

 private:
  NotifyContext context_;
  std::function<NotifySettings()> settings_;
  MailRuns mail_runs_;
  PublishNotifications publish_;
  std::atomic<int> running_{0};
  std::jthread onscreen_;
  std::jthread mail_;
};

}  // namespace tl
