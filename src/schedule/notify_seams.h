// The scheduler's step starts the notification workers.
//
// Threads: the front end's thread.
#pragma once

#include "notify/notify_dispatcher.h"
#include "schedule/scheduler.h"

namespace tl {

// From now on every step of `scheduler` starts the workers of `dispatcher`
// that are not running; both must outlive the scheduler's steps.
void AttachNotifications(UpdateScheduler& scheduler, NotificationDispatcher& dispatcher);

}  // namespace tl
