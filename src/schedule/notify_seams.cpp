#include "schedule/notify_seams.h"

namespace tl {

void AttachNotifications(UpdateScheduler& scheduler, NotificationDispatcher& dispatcher) {
  SchedulerSeams seams = scheduler.seams();
  seams.start_onscreen_notify = [&dispatcher] { return dispatcher.StartOnScreen(); };
  seams.start_notify = [&dispatcher] { return dispatcher.StartMailAndPager(); };
  scheduler.SetSeams(std::move(seams));
}

}  // namespace tl
