// When an item's schedule makes it due: the once-a-day time, the "Every"
// slots with and without a daily window, and the start-up catch-up of a
// missed once-a-day update. All times are local; the schedule has a
// one-minute resolution.
//
// Threads: pure functions; callable from any thread.
#pragma once

#include <ctime>

#include "model/profile.h"

namespace tl {

// The calendar facts of one local day, computed once per pass.
struct ScheduleDay {
  std::time_t now = 0;       // the current time with its seconds set to 0
  std::time_t midnight = 0;  // today 00:00:00
  std::time_t tomorrow = 0;  // tomorrow 00:00:00
  int weekday = 0;           // 0 Sunday .. 6 Saturday
};
ScheduleDay ScheduleDayOf(std::time_t now);

// The day flag of the weekday (OnSunday .. OnSaturday).
bool DayTicked(const ScheduleFields& item, int weekday);

// One item's part of the scheduling pass: true when the item becomes due at
// `day.now`; moves its ScheduleMark. Only items in state 0 of Kind 3..9 with
// Scheduled 1 and today's day flag are considered. The answer and the mark
// depend on the schedule fields alone.
bool ApplySchedule(ScheduleFields& item, const ScheduleDay& day);
bool ApplySchedule(ProfileValues& item, const ScheduleDay& day);

// The start-up check of a once-a-day item: true when today's time has passed
// and the item was last monitored before it.
bool MissedDailyUpdate(const ProfileValues& item, const ScheduleDay& day);

}  // namespace tl
