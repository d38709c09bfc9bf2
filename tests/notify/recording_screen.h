// An on-screen port that records what the notification worker shows.
#pragma once

#include <string>
#include <vector>

#include "notify/onscreen_port.h"

namespace tl::test {

// The main window counts as hidden unless told otherwise.
class RecordingScreen final : public OnScreenPort {
 public:
  bool MainWindowHidden() override { return hidden; }
  void ShowTrayNotice(const std::string& tip) override { events.push_back("tray " + tip); }
  void RestoreTray() override { events.push_back("tray restored"); }
  void SetNotificationOpen(bool open) override { events.push_back(open ? "open" : "closed"); }
  void ShowNotification(const std::string& heading,
                        const std::vector<std::string>& lines) override {
    events.push_back("dialog " + heading);
    dialogs.push_back(lines);
  }
  bool hidden = true;
  std::vector<std::string> events;
  std::vector<std::vector<std::string>> dialogs;
};

}  // namespace tl::test
