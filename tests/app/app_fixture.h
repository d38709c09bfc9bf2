// Helpers for the desktop program's tests: a private home (settings, key,
// working directory and single-instance socket all inside a temporary
// directory), a presenter that records every message box instead of showing
// it, and items made through the document's own commands.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gui_port.h"
#include "support/admin_export.h"

namespace tl::app::test {

struct ShownMessage {
  QString text;
  QString caption;
};

class RecordingPresenter final : public MessagePresenter {
 public:
  MessageAnswer Present(const QString& text, const QString& caption, MessageIcon icon,
                        MessageButtons buttons) override;
  std::optional<LoginAnswer> PresentLogin(const LoginRequest& request) override;
  CommandDialogAnswer PresentCommandDialog(const CommandDialog& dialog) override;

  std::vector<ShownMessage> messages;
  std::vector<CommandDialog> command_dialogs;
  std::vector<LoginRequest> logins;
  std::optional<LoginAnswer> login_answer;
  bool answer_yes = false;
};

// A temporary home for one program run (or several in a row).
class Home {
 public:
  Home();
  ~Home();

  QString dir() const { return dir_.path() + '/'; }
  std::string working_dir() const { return (dir() + "data/tidelantern/").toStdString(); }
  std::string cache_dir() const { return working_dir() + "Cache/"; }
  std::string settings_file() const {
    return (dir() + "config/tidelantern/tideLant.ini").toStdString();
  }
  StartOptions Options(RecordingPresenter& presenter) const;

 private:
  QTemporaryDir dir_;
  QByteArray saved_[3];
};

// Items made as the Add dialog makes them after OK.
int AddSubject(DesktopApp& app, const std::string& name);
int AddChannel(DesktopApp& app, int subject, const std::string& name, const std::string& location);

// Waits (with the event loop running) until the pane has finished a load of
// a URL ending in `suffix`.
bool WaitForPage(DesktopApp& app, const QString& suffix, int timeout_ms = 20000);

using tl::test::AdministrativeExport;

std::string ReadAll(const std::string& path);
bool Exists(const std::string& path);

}  // namespace tl::app::test
