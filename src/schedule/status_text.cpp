/*
 * Turns a copy of a record's values into display text, without changing the record. ShowStatus and
 * ShowStatistics look the item up, take one snapshot and hand it to the formatting functions,
 * which work from that copy and the time passed in. A missing item gives nullopt. Stamps count as
 * real only when they are not earlier than the item's CreatedTime.
 */
#include "schedule/status_text.h"

#include <cstdio>

#include "model/cache_layout.h"
#include "model/doc.h"

namespace tl {

namespace {

std::string Number(long long n) { return std::to_string(n); }

// Pads to at least two digits, so 5 gives "05" and 125 stays "125"; the buffer has room for the
// longest long long with its sign.
std::string Two(long long n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02lld", n);
  return buffer;
}

std::string AutomaticOrManual(const ProfileValues& item) {
  return std::string("Monitored Channel") + (item.Scheduled == 1 ? " - Automatic" : " - Manual");
}

std::string LinksText(const ProfileValues& item) {
  return "Channel with Links - " + Number(item.LinkDepth) + " Levels";
}

}  // namespace

// The largest unit reached picks the form, and smaller units are kept even at zero. 3725 gives
// h=1, m=2, s=5: "01 Hours 02 Minutes 05 Seconds". Days are neither padded nor wrapped. A negative
// span, as after a clock set back, reads "00 Seconds".
std::string ActiveForText(std::time_t seconds) {
  if (seconds < 0) seconds = 0;
  const long long s = seconds % 60, m = seconds / 60 % 60, h = seconds / 3600 % 24,
                  d = seconds / 86400;
  if (seconds < 60) return Two(s) + " Seconds";
  if (seconds < 3600) return Two(m) + " Minutes " + Two(s) + " Seconds";
  if (seconds < 86400) return Two(h) + " Hours " + Two(m) + " Minutes " + Two(s) + " Seconds";
  return Number(d) + " Days " + Two(h) + " Hours " + Two(m) + " Minutes " + Two(s) + " Seconds";
}

StatusTexts StatusTextsOf(const ProfileValues& item, const std::string& parent_name) {
  StatusTexts texts;
  const int k = item.Kind;
  if (k == kind::kSubject) {
    texts.first = item.Name;
  } else if (kind::IsChannelOrPage(k)) {
    // A monitoring stamp older than the creation stamp, such as one still at zero, means there is
    // no check to report, so the kind of monitoring is described instead.
    if (item.LastMonitoredTime >= item.CreatedTime)
      texts.first = "Last Monitored: " + FormatStamp(item.LastMonitoredTime);
    else if (kind::IsChannelWithLinks(k))
      texts.first = LinksText(item);
    else
      texts.first = AutomaticOrManual(item);
  } else if (kind::IsOlderVersion(k)) {
    texts.first = "Older Version of: " + parent_name;
  }
  // While failures are running, the last error takes the place of the change time; a single
  // success count reset to 0 brings the stamp back.
  if (kind::IsChannelOrPage(k) && item.ConsecutiveFailures > 0)
    texts.second = item.LastError;
  else if (k >= kind::kUnseen)
    texts.second = FormatStamp(item.LastChangeTime);
  return texts;
}

std::optional<StatusTexts> ShowStatus(const CWathDoc& doc, int id) {
  auto item = doc.FindItem(id);
  if (!item) return std::nullopt;
  const ProfileValues v = item->Snapshot();
  std::string parent_name;
  // An item at the root is its own parent and needs no name. A parent that is gone leaves the name
  // empty, and the texts are still made.
  if (v.ParentId != v.Id)
    if (auto parent = doc.FindItem(v.ParentId)) parent_name = parent->GetName();
  return StatusTextsOf(v, parent_name);
}

std::string TypeText(const ProfileValues& item) {
  return item.Kind == kind::kChannelWithPages ? LinksText(item) : AutomaticOrManual(item);
}

std::string StatisticsText(const ProfileValues& item) {
  std::string text = "Since Creation:\t" + FormatStamp(item.CreatedTime) + "\r\n" +
                     "    Successful Connections:\t\t" + Number(item.SuccessCount) + "\r\n" +
                     "    Unsuccessful Connections:\t\t" + Number(item.FailureCount) + "\r\n" +
                     "    Relevant Channels:\t\t\t" + Number(item.RelevantCount);
  if (item.LastChangeTime >= item.CreatedTime) {
    text += "\r\n\r\nSince Last Change:\t" + FormatStamp(item.LastChangeTime) + "\r\n" +
            "    Successful Connections:\t\t" + Number(item.SuccessSinceChange) + "\r\n" +
            "    Unsuccessful Connections:\t\t" + Number(item.FailureSinceChange) + "\r\n" +
            "    Consecutive Bad Connections:\t" + Number(item.ConsecutiveFailures);
  }
  // Also for a Channel that never changed, whose failures are otherwise
  // seen nowhere.
  if (item.ConsecutiveFailures > 0) text += "\r\n    Last Error:\t" + item.LastError;
  if (item.LastMonitoredTime >= item.CreatedTime)
    text += "\r\n\r\nLast Monitored:\t" + FormatStamp(item.LastMonitoredTime);
  return text;
}

// Only an updating item gets past the switch to the run figures; the other states return a fixed
// phrase.
std::string UpdateStatusText(const ProfileValues& item, std::time_t now) {
  switch (item.UpdateState) {
    case state::kWaiting:
      return "Waiting to Update";
    case state::kStopRequested:
      return "Waiting to Cancel Update";
    case state::kUpdating:
      break;
    default:
      return "Inactive";
  }
  std::string text = "Active for " + ActiveForText(now - item.ActiveSince);
  // The lone line break joins the one that opens the next line, so both forms leave one blank line
  // under the active time.
  text += item.Kind == kind::kChannelWithPages
              ? "\r\n\r\nLinks Followed:\t\t" + Number(item.LinksFollowed)
              : std::string("\r\n");
  text += "\r\nIncorrect Links:\t\t" + Number(item.IncorrectLinks) + "\r\nRelevant Channels:\t\t" +
          Number(item.RelevantPages) + "\r\nChannels Retrieved:\t\t" + Number(item.PagesRetrieved);
  if (item.BytesTransferred != 0) {
    text += "\r\nCharacters Transferred:\t" + Number(item.BytesTransferred);
    // A clock set back gives a negative span; it is shown like an empty one.
    const long long span = item.TransferTime > 0 ? item.TransferTime : now - item.TransferStart;
    // A zero span must not reach the division. The division is in whole numbers: 10000 characters
    // over 3 seconds show as 3333.
    if (span > 0) {
      char rate[48];
      std::snprintf(rate, sizeof rate, "%.0f",
                    static_cast<double>(static_cast<long long>(item.BytesTransferred) / span));
      text += "\r\nTransfer Rate:\t\t" + std::string(rate) + " chars/sec";
    }
  }
  return text;
}

// All five fields come from one snapshot, so a worker changing the record meanwhile cannot make
// them disagree.
std::optional<StatisticsDialog> ShowStatistics(const CWathDoc& doc, int id, std::time_t now) {
  auto item = doc.FindItem(id);
  if (!item) return std::nullopt;
  const ProfileValues v = item->Snapshot();
  return StatisticsDialog{v.Name, TypeText(v), v.Location, UpdateStatusText(v, now),
                          StatisticsText(v)};
}

}  // namespace tl
