/*
 * Runs the desktop program in a throwaway home and answers its dialogs from memory. Home points
 * the XDG variables into its temporary directory, so it has to be built before the DesktopApp and
 * outlive it. The presenter goes into the options as a bare pointer and must live as long. Items
 * are then added through the document, with a callback in place of the property sheet, and page
 * loads are awaited by polling the pane.
 */
#include "app_fixture.h"

#include <QDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browser_pane.h"
#include "model/profile.h"

namespace tl::app::test {

MessageAnswer RecordingPresenter::Present(const QString& text, const QString& caption, MessageIcon,
                                          MessageButtons buttons) {
  messages.push_back({text, caption});
  // Only a yes-or-no question looks at answer_yes; every other button set is answered Ok.
  if (buttons == MessageButtons::YesNo) return answer_yes ? MessageAnswer::Yes : MessageAnswer::No;
  return MessageAnswer::Ok;
}

std::optional<LoginAnswer> RecordingPresenter::PresentLogin(const LoginRequest& request) {
  logins.push_back(request);
  return login_answer;
}

CommandDialogAnswer RecordingPresenter::PresentCommandDialog(const CommandDialog& dialog) {
  command_dialogs.push_back(dialog);
  return dialog.kind == CommandDialogKind::Message ? CommandDialogAnswer::Continue
                                                   : CommandDialogAnswer::Quit;
}

namespace {
const char* const kVariables[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
}

Home::Home() {
  for (int i = 0; i < 3; ++i) saved_[i] = qgetenv(kVariables[i]);
  qputenv("XDG_CONFIG_HOME", (dir() + "config").toUtf8());
  qputenv("XDG_DATA_HOME", (dir() + "data").toUtf8());
  // Of the three directories only this one is made here; Options places the instance name inside
  // it.
  QDir().mkpath(dir() + "run");
  qputenv("XDG_RUNTIME_DIR", (dir() + "run").toUtf8());
}

Home::~Home() {
  for (int i = 0; i < 3; ++i) {
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again.
    if (saved_[i].isNull())
      qunsetenv(kVariables[i]);
    else
      qputenv(kVariables[i], saved_[i]);
  }
}

StartOptions Home::Options(RecordingPresenter& presenter) const {
  StartOptions options;
  options.settings_file = settings_file();
  options.instance_name = dir() + "run/Marrowvane";
  options.program_dir = dir();
  options.presenter = &presenter;
  options.shutdown_wait = std::chrono::seconds(20);
  return options;
}

namespace {
PropertySheet Filling(std::string name, std::string location) {
  return [name = std::move(name), location = std::move(location)](CProfile& record, SheetMode) {
    record.SetName(name);
    // An empty location leaves the record's own untouched, which is how AddSubject uses this.
    if (!location.empty()) record.SetLocation(location);
    return true;
  };
}
}  // namespace

int AddSubject(DesktopApp& app, const std::string& name) {
  const int id = app.doc().AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem, Filling(name, ""));
  app.ProcessMessages();
  return id;
}

int AddChannel(DesktopApp& app, int subject, const std::string& name, const std::string& location) {
  const int id = app.doc().AddItem(AddChoice::DefineManually, subject, Filling(name, location));
  app.ProcessMessages();
  return id;
}

bool WaitForPage(DesktopApp& app, const QString& suffix, int timeout_ms) {
  BrowserPane* pane = app.pane();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeout_ms) {
    // The loading check keeps a matching URL from counting while the pane is still busy.
    if (!pane->loading() && pane->finished_url().toString().endsWith(suffix)) return true;
    QTest::qWait(20);
  }
  qWarning() << "The pane did not finish" << suffix << "- loading:" << pane->loading()
             << "finished:" << pane->finished_url() << "shown:" << pane->url()
             << "status:" << pane->status_text();
  return false;
}

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so absence has to be tested with
  // Exists.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace tl::app::test
