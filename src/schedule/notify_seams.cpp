/*
 * Adds the notification workers to the monitor's scheduler by extending the seams it already has.
 */
#include "schedule/notify_seams.h"

namespace tl {

void AttachNotifications(Monitor& monitor, NotificationDispatcher& dispatcher) {
  UpdateScheduler& scheduler = monitor.scheduler();
  // SetSeams takes a whole set, so the monitor's own seams are copied and extended. Attach once: a
  // second call would wrap publish_done again and raise each run's notifications twice.
  SchedulerSeams seams = scheduler.seams();
  seams.start_onscreen_notify = [&dispatcher] { return dispatcher.StartOnScreen(); };
  seams.start_notify = [&dispatcher] { return dispatcher.StartMailAndPager(); };
  seams.publish_done = [&monitor, &dispatcher, run_ended = std::move(seams.publish_done)] {
    if (run_ended) run_ended();
    RaisePublishNotifications(monitor, dispatcher);
  };
  scheduler.SetSeams(std::move(seams));
}

void RaisePublishNotifications(Monitor& monitor, NotificationDispatcher& dispatcher) {
  dispatcher.publish().Raise(monitor.app().settings.publish,
                             monitor.publisher().out_of_disk_on_publish());
}

}  // namespace tl
