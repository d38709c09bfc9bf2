// The texts that describe one item: the two status-bar texts and the
// "Statistics and Status" dialog.
//
// Threads: pure functions over a snapshot of the record; callable from any
// thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "model/profile.h"

namespace tl {

class CWathDoc;

// A time span as the Status text shows it: "05 Seconds", "02 Minutes 05
// Seconds", "01 Hours 02 Minutes 05 Seconds", "3 Days 01 Hours ...".
std::string ActiveForText(std::time_t seconds);

struct StatusTexts {
  std::string first;
  std::string second;
};
// The status-bar texts of `item`; `parent_name` is the Name of its parent
// (used for an older version).
StatusTexts StatusTextsOf(const ProfileValues& item, const std::string& parent_name);
// ShowStatus: the texts of the item with that Id, nullopt when it is gone.
std::optional<StatusTexts> ShowStatus(const CWathDoc& doc, int id);

struct StatisticsDialog {
  std::string name;
  std::string type;
  std::string location;
  std::string status;
  std::string statistics;
};
std::string TypeText(const ProfileValues& item);
std::string StatisticsText(const ProfileValues& item);
std::string UpdateStatusText(const ProfileValues& item, std::time_t now);
// ShowStatistics: the dialog's fields for the item with that Id.
std::optional<StatisticsDialog> ShowStatistics(const CWathDoc& doc, int id, std::time_t now);

}  // namespace tl
