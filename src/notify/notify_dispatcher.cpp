/*
 * Runs the two notification workers, each on its own thread or one after the other on the
 * caller's. A start joins that worker's previous thread and gives the new one a fresh settings
 * copy; the thread posts a message to the document's tree as it ends. Both workers share context_,
 * which also points at the dispatcher's own publish_.
 */
#include "notify/notify_dispatcher.h"

#include <stop_token>

namespace tl {

namespace {

// The mail and pager worker again and again until nothing is pending and
// the last outcome is examined; each hand-over gives the next one
// `per_message` again.
void DeliverUntilSettled(const NotifyContext& context, const NotifySettings& settings,
                         std::chrono::milliseconds per_message, std::chrono::milliseconds poll,
                         std::stop_token stop) {
  auto deadline = std::chrono::steady_clock::now() + per_message;
  while (!stop.stop_requested() && MailOrPagerPending(context) &&
         std::chrono::steady_clock::now() < deadline) {
    // Only a hand-over extends the deadline, so a program that stays busy or never reports an
    // outcome ends the loop after per_message.
    if (RunMailAndPagerWorker(context, settings) == MailRunResult::kHandedOver)
      deadline = std::chrono::steady_clock::now() + per_message;
    if (MailOrPagerPending(context)) std::this_thread::sleep_for(poll);
  }
}

}  // namespace

NotificationDispatcher::NotificationDispatcher(CWathDoc& doc, NotifierClient& client,
                                               OnScreenPort& screen,
                                               std::function<NotifySettings()> settings,
                                               MailRuns mail_runs)
    : settings_(std::move(settings)), mail_runs_(mail_runs) {
  context_.doc = &doc;
  context_.client = &client;
  context_.publish = &publish_;
  context_.screen = &screen;
}

// mail_ and onscreen_ are declared last and so are destroyed first, which joins the threads while
// publish_ and context_ still exist.
NotificationDispatcher::~NotificationDispatcher() = default;  // the jthreads join

bool NotificationDispatcher::StartOnScreen() {
  // The scheduler starts a worker only after the last one reported its end.
  if (onscreen_.joinable()) onscreen_.join();
  ++running_;
  onscreen_ = std::jthread([this, settings = settings_()] {
    RunOnScreenWorker(context_, settings);
    // Lowered before the message is posted, so its handler no longer finds this worker counted in
    // running().
    --running_;
    context_.doc->tree().Post(MsgOnScreenNotifyDone{});
  });
  return true;
}

bool NotificationDispatcher::StartMailAndPager() {
  if (mail_.joinable()) mail_.join();
  ++running_;
  mail_ = std::jthread([this, settings = settings_()](std::stop_token stop) {
    if (mail_runs_ == MailRuns::kUntilSettled)
      DeliverUntilSettled(context_, settings, kPerMessageWait, kSettlePoll, stop);
    else
      RunMailAndPagerWorker(context_, settings);
    --running_;
    context_.doc->tree().Post(MsgNotifyDone{});
  });
  return true;
}

void NotificationDispatcher::RunStep(std::chrono::milliseconds per_message,
                                     std::chrono::milliseconds poll) {
  const NotifySettings settings = settings_();
  // Mail goes first because a failed delivery sets a bit that the on-screen worker can then show
  // in the same step. The empty stop token never asks for a stop.
  DeliverUntilSettled(context_, settings, per_message, poll, {});
  RunOnScreenWorker(context_, settings);
}

}  // namespace tl
