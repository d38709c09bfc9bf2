#include "notify/notify_dispatcher.h"

namespace tl {

NotificationDispatcher::NotificationDispatcher(CWathDoc& doc, NotifierClient& client,
                                               OnScreenPort& screen,
                                               std::function<NotifySettings()> settings)
    : settings_(std::move(settings)) {
  context_.doc = &doc;
  context_.client = &client;
  context_.publish = &publish_;
  context_.screen = &screen;
}

NotificationDispatcher::~NotificationDispatcher() = default;  // the jthreads join

bool NotificationDispatcher::StartOnScreen() {
  // The scheduler starts a worker only after the last one reported its end.
  if (onscreen_.joinable()) onscreen_.join();
  ++running_;
  onscreen_ = std::jthread([this, settings = settings_()] {
    RunOnScreenWorker(context_, settings);
    --running_;
    context_.doc->tree().Post(MsgOnScreenNotifyDone{});
  });
  return true;
}

bool NotificationDispatcher::StartMailAndPager() {
  if (mail_.joinable()) mail_.join();
  ++running_;
  mail_ = std::jthread([this, settings = settings_()] {
    RunMailAndPagerWorker(context_, settings);
    --running_;
    context_.doc->tree().Post(MsgNotifyDone{});
  });
  return true;
}

void NotificationDispatcher::RunStep(std::chrono::milliseconds per_message,
                                     std::chrono::milliseconds poll) {
  const NotifySettings settings = settings_();
  auto deadline = std::chrono::steady_clock::now() + per_message;
  while (MailOrPagerPending(context_) && std::chrono::steady_clock::now() < deadline) {
    if (RunMailAndPagerWorker(context_, settings) == MailRunResult::kHandedOver)
      deadline = std::chrono::steady_clock::now() + per_message;
    if (MailOrPagerPending(context_)) std::this_thread::sleep_for(poll);
  }
  RunOnScreenWorker(context_, settings);
}

}  // namespace tl
