// The external browser from the running program, with the fake browser
// program of tests/data/browser standing in for it: pages shown and sent,
// the page captured as a Channel, and a browser whose page cannot be read.
#include "browser/external_browser.h"

#include <signal.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/browser_bridge.h"
#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app_fixture.h"
#include "dialog_test_support.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

using nlohmann::json;

// Settings naming the fake as the browser program `name`; its log lies
// beside it.
std::string InstallFakeBrowser(const Home& home, const std::string& name, bool external,
                               const json& titles = json::object()) {
  // Call this before the app starts, since it writes the settings file that the options name. The
  // directory ends in a slash, so the name can be appended directly.
  const std::string program = home.dir().toStdString() + name;
  {
    // The inner block closes the stream, so the whole script is on disk before it is made
    // executable and run.
    std::ofstream script(program);
    // exec replaces the shell, so the process the program started is the fake itself and a signal
    // to its id reaches it. The titles stand between single quotes, so they must not contain one.
    script << "#!/bin/sh\nTL_FAKE_LOG='" << program << ".log' TL_FAKE_TITLES='" << titles.dump()
           << "' exec /usr/bin/python3 '" << TL_TEST_DATA_DIR "browser/fake_browser.py' \"$@\"\n";
  }
  ::chmod(program.c_str(), 0755);
  std::filesystem::create_directories(std::filesystem::path(home.settings_file()).parent_path());
  // The temporary stream closes at the end of this statement, which puts the settings on disk
  // before the caller goes on.
  std::ofstream(home.settings_file())
      << "[Browser]\nUseExternalBrowser=" << (external ? 1 : 0) << "\nBrowser=" << program << "\n";
  return program + ".log";
}

// Polls up to 250 times at 20 ms, about five seconds, and then returns what there is. The result
// can be shorter than asked for, so callers check the size or the content.
std::vector<json> LogEntries(const std::string& log, std::size_t at_least) {
  std::vector<json> entries;
  for (int i = 0; i < 250; ++i) {
    // Each pass reads the log from the start. A line caught half written does not parse and is
    // skipped, then picked up whole on a later pass.
    entries.clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (auto entry = json::parse(line, nullptr, false); !entry.is_discarded())
        entries.push_back(entry);
    if (entries.size() >= at_least) break;
    QTest::qWait(20);
  }
  return entries;
}

// The pages the fake was asked to show, in order, including its start page.
std::vector<std::string> OpenedPages(const std::vector<json>& entries) {
  // A page can reach the browser in three ways, and each leaves its own entry: as the last
  // command-line argument unless that is an option, by a Page.navigate command, or by a request
  // for a new tab.
  std::vector<std::string> pages;
  for (const json& entry : entries) {
    if (entry.contains("args") && !entry["args"].empty() &&
        !entry["args"].back().get<std::string>().starts_with("--"))
      pages.push_back(entry["args"].back());
    if (entry.value("cdp", "") == "Page.navigate") pages.push_back(entry["params"]["url"]);
    const std::string path = entry.value("path", "");
    if (path.starts_with("/json/new?"))
      pages.push_back(
          QUrl::fromPercentEncoding(QByteArray::fromStdString(path.substr(10))).toStdString());
  }
  return pages;
}

// Only a positive id is signalled, because kill with 0 or a negative number addresses whole
// process groups.
void StopBrowser(DesktopApp& app) {
  if (const pid_t pid = app.browser_bridge().engine().process(); pid > 0) ::kill(pid, SIGTERM);
}

}  // namespace

class ExternalBrowserTest : public QObject {
  Q_OBJECT
 private slots:
  void PagesGoToTheBrowserAndItsPageIsCaptured() {
    Home home;
    const std::string tides = "http://127.0.0.1:9/tides.htm";
    // The script is the same in every test; the name decides how the program drives it. As
    // chromium it takes further pages over its endpoint, as epiphany it gets them as arguments.
    const std::string log = InstallFakeBrowser(home, "chromium", true, {{tides, "Tide table"}});
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Coast");
    app.Select(subject);

    // Started with the getting-started page; the next page goes over the
    // endpoint.
    app.ShowInBrowser(PaneDisplay{tides, "", CWathDoc::kNoItem});
    // Waits for both the start entry and the one for the second page. The size check then also
    // rules out a page opened twice.
    std::vector<std::string> pages = OpenedPages(LogEntries(log, 2));
    QCOMPARE(pages.size(), std::size_t{2});
    QVERIFY(QString::fromStdString(pages[0]).endsWith("/Help/getting_started.htm"));
    QCOMPARE(pages[1], tides);

    CommandSet& commands = app.window()->commands();
    commands.Refresh();
    QVERIFY(!commands.Action(cmd::kSendToBrowser)->isEnabled());  // internal layout only
    // The name comes from the fake's title table, which shows that the open page was really asked
    // for. A failed check here returns before OK, the sheet is cancelled, and the count below then
    // fails too.
    OnNextModal([](QWidget* sheet) {
      QCOMPARE(Find<QLineEdit>(sheet, "name")->text(), QStringLiteral("Tide table"));
      QCOMPARE(Find<QLineEdit>(sheet, "location")->text(),
               QStringLiteral("http://127.0.0.1:9/tides.htm"));
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // The new item is appended, so the old count is its index: with only the Subject present it is
    // 1, and ItemAt(1) is the Channel.
    const std::size_t before = app.doc().ItemCount();
    QVERIFY(commands.Trigger(cmd::kCaptureChannel));
    QCOMPARE(app.doc().ItemCount(), before + 1);
    const auto channel = app.doc().ItemAt(before);
    QCOMPARE(channel->GetName(), std::string("Tide table"));
    QCOMPARE(channel->GetLocation(), tides);
    QVERIFY(presenter.messages.empty());

    app.Shutdown();  // a running browser says thank you
    // One entry is there already, so this returns on its first read; the closing page must be in
    // the log by the time Shutdown returns.
    pages = OpenedPages(LogEntries(log, 1));
    QVERIFY(QString::fromStdString(pages.back()).endsWith("/Help/Thank_you.htm"));
    // The browser keeps running after the program has shut down, so the test ends it, and only
    // after the log has been read.
    StopBrowser(app);
  }

  void SendChannelToBrowserFromTheInternalLayout() {
    Home home;
    const std::string log = InstallFakeBrowser(home, "epiphany", false);
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    // The command sends the page the pane is showing, so the start page has to be loaded first.
    QVERIFY(WaitForPage(app, QStringLiteral("getting_started.htm")));
    QVERIFY(app.window()->commands().Trigger(cmd::kSendToBrowser));
    const std::vector<json> entries = LogEntries(log, 1);
    QCOMPARE(entries.size(), std::size_t{1});
    // Not remote-controlled: the page is the one argument.
    const std::string shown = app.pane()->url().toString().toStdString();
    QVERIFY(entries[0]["args"] == json::array({shown}));
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }

  void CaptureFromABrowserThatCannotBeRead() {
    Home home;
    InstallFakeBrowser(home, "epiphany", true);
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    // The Subject is selected first so that a captured Channel has a place to go.
    app.Select(AddSubject(app, "Coast"));
    // The sheet opens empty for a Channel typed in by hand.
    OnNextModal([](QWidget* sheet) {
      QVERIFY(Find<QLineEdit>(sheet, "location")->text().isEmpty());
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    const std::size_t before = app.doc().ItemCount();
    // The command still counts as carried out: it reports once that the page cannot be read and
    // then opens the sheet, and cancelling that adds nothing.
    QVERIFY(app.window()->commands().Trigger(cmd::kCaptureChannel));
    QCOMPARE(app.doc().ItemCount(), before);
    QCOMPARE(presenter.messages.size(), std::size_t{1});
    QCOMPARE(presenter.messages[0].text, DisplayText(kCannotReadBrowser));
    app.Shutdown();
  }
};

TL_GUI_TEST(ExternalBrowserTest);

}  // namespace tl::app::test

#include "external_browser_test.moc"
