// What the on-screen notification worker needs from the front end: the
// "Notification" dialog, the tray icon and the flashing caption. The
// desktop shows the dialog and switches the tray icon; the command line
// prints the lines on stderr.
//
// Threads: called from the on-screen worker's thread. ShowNotification
// blocks until the user has closed the dialog.
#pragma once

#include <string>
#include <vector>

namespace tl {

class OnScreenPort {
 public:
  virtual ~OnScreenPort() = default;
  // True when the main window is hidden or minimised (the tray icon then
  // tells of the notification).
  virtual bool MainWindowHidden() = 0;
  // Tray icon 244 with `tip` in place of the normal icon 128.
  virtual void ShowTrayNotice(const std::string& tip) = 0;
  // The normal tray icon 128 with the application title as tip.
  virtual void RestoreTray() = 0;
  // The dialog is open: the main window flashes its caption while it is.
  virtual void SetNotificationOpen(bool open) = 0;
  // The modal "Notification" dialog with `heading` and its list of lines.
  // However it is closed counts as OK.
  virtual void ShowNotification(const std::string& heading,
                                const std::vector<std::string>& lines) = 0;
};

}  // namespace tl
