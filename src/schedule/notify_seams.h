// The scheduler's step starts the notification workers; the end of a
// publish run hands them its notifications.
//
// Threads: the front end's thread.
#pragma once

#include "notify/notify_dispatcher.h"
#include "schedule/monitor.h"

namespace tl {

// From now on every step of the monitor's scheduler starts the workers of
// `dispatcher` that are not running, and the end of a Channel Guide run sets
// its notifications pending as the Publish settings ask; both must outlive
// the scheduler's steps.
void AttachNotifications(Monitor& monitor, NotificationDispatcher& dispatcher);

// A Channel Guide run of `monitor` ended: its notifications become pending
// in `dispatcher` as the Publish settings ask.
void RaisePublishNotifications(Monitor& monitor, NotificationDispatcher& dispatcher);

}  // namespace tl
