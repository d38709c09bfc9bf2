/*
 * Decides whether an item is due in the current minute and moves its ScheduleMark, the time before
 * which it is not due again. ScheduleDayOf computes the day's facts once, and the rules then
 * compare whole minutes against them. A once-a-day time is met only by a pass in that very minute;
 * MissedDailyUpdate covers the rest at start-up.
 */
#include "schedule/schedule_rules.h"

namespace tl {

namespace {

std::time_t LocalMidnight(std::time_t t, int days_later) {
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // mktime carries an overflowing day over, so 31 January plus one becomes 1 February. With
  // tm_isdst at -1 it also works out daylight saving itself, which adding 86400 seconds would
  // miss.
  tm.tm_mday += days_later;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::time_t Clock(const ScheduleDay& day, int hour, int minute) {
  return day.midnight + static_cast<std::time_t>(hour) * 3600 + minute * 60;
}

bool Considered(const ScheduleFields& item, const ScheduleDay& day) {
  return item.UpdateState == state::kIdle && kind::IsChannelOrPage(item.Kind) &&
         item.Scheduled == 1 && DayTicked(item, day.weekday);
}

}  // namespace

ScheduleDay ScheduleDayOf(std::time_t now) {
  ScheduleDay day;
  std::tm tm{};
  localtime_r(&now, &tm);
  // 14:05:37 becomes 14:05:00; the equality tests in ApplySchedule rely on this.
  day.now = now - tm.tm_sec;
  day.weekday = tm.tm_wday;
  day.midnight = LocalMidnight(now, 0);
  day.tomorrow = LocalMidnight(now, 1);
  return day;
}

bool DayTicked(const ScheduleFields& item, int weekday) {
  switch (weekday) {
    case 0:
      return item.OnSunday == 1;
    case 1:
      return item.OnMonday == 1;
    case 2:
      return item.OnTuesday == 1;
    case 3:
      return item.OnWednesday == 1;
    case 4:
      return item.OnThursday == 1;
    case 5:
      return item.OnFriday == 1;
    case 6:
      return item.OnSaturday == 1;
    default:
      return false;
  }
}

bool ApplySchedule(ScheduleFields& item, const ScheduleDay& day) {
  if (!Considered(item, day)) return false;
  const std::time_t now = day.now;
  if (item.RepeatMode == 0) {
    const std::time_t at = Clock(day, item.DailyHour, item.DailyMinute);
    if (now == at && now > item.ScheduleMark) {
      // With the mark at tomorrow's midnight, a second pass in the same minute does not fire
      // again.
      item.ScheduleMark = static_cast<field_type::Time>(day.tomorrow);
      return true;
    }
    return false;
  }
  if (item.RepeatMode != 1) return false;
  const std::time_t step = static_cast<std::time_t>(item.EveryHours) * 3600 +
                           static_cast<std::time_t>(item.EveryMinutes) * 60;
  // A 0:00 (or negative) period from an imported record would never move
  // the mark: such an item is skipped.
  if (step <= 0) return false;
  std::time_t from = day.midnight, to = day.midnight + 86399;
  if (item.UseWindow == 1) {
    from = Clock(day, item.FromHour, item.FromMinute);
    // The extra 60 seconds make the To minute itself part of the window.
    to = Clock(day, item.ToHour, item.ToMinute) + 60;
  }
  std::time_t mark = item.ScheduleMark;
  if (now > mark) {
    // Catch the mark up: the slots from the window start on, up to now.
    std::time_t next = from;
    // Slots count from the window start. From 08:00 with a period of 0:45, an old mark at 09:30
    // moves through 08:00 and 08:45 to 09:30: due, and the next mark is 10:15. At 09:00 it also
    // stops at 09:30, but the item is not due.
    while (now > mark) {
      mark = next;
      next += step;
    }
  }
  bool due = false;
  if (from <= now && now < to && now == mark) {
    due = true;
    mark += step;
  }
  item.ScheduleMark = static_cast<field_type::Time>(mark);
  return due;
}

bool ApplySchedule(ProfileValues& item, const ScheduleDay& day) {
  ScheduleFields fields = ScheduleFieldsOf(item);
  const bool due = ApplySchedule(fields, day);
  item.ScheduleMark = fields.ScheduleMark;
  return due;
}

bool MissedDailyUpdate(const ProfileValues& item, const ScheduleDay& day) {
  if (!Considered(ScheduleFieldsOf(item), day) || item.RepeatMode != 0) return false;
  const std::time_t at = Clock(day, item.DailyHour, item.DailyMinute);
  // The scheduled minute itself is left to ApplySchedule, hence the strict comparison. For 07:00
  // checked at 09:12, a last update yesterday counts as missed, one at 07:01 today does not.
  return day.now > at && item.LastMonitoredTime < at;
}

}  // namespace tl
