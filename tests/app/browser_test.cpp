// The browser pane: what it makes of the texts handed to it, its loading
// status text, and that a stored page cannot read local files or reach
// pages outside the program's own directories.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWebEngineView>

#include "app/browser_pane.h"
#include "app/main_window.h"
#include "app_fixture.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

void WriteText(const QString& path, const QByteArray& text) {
  // The parent directories are made first because QFile creates the file but not its path. QVERIFY
  // returns from this helper only, so the calling test runs on, already marked as failed.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

void WriteImage(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QVERIFY(image.save(path));
}

}  // namespace

class BrowserTest : public QObject {
  Q_OBJECT
 private slots:
  void CompletesTheTextsHandedToIt() {
    struct Case {
      const char* text;
      const char* url;
    };
    const Case cases[] = {
        {"www.example.test/news.htm", "http://www.example.test/news.htm"},
        {"http://www.example.test/", "http://www.example.test/"},
        {"/srv/pages/a.htm", "file:///srv/pages/a.htm"},
        {"C:\\pages\\a.htm", "file:///C:\\pages\\a.htm"},
    };
    for (const Case& c : cases)
      QCOMPARE(BrowserPane::CompleteUrl(QString::fromUtf8(c.text)), QString::fromUtf8(c.url));
  }

  // The page reports through its title. Each probe stores one result, and the title turns to "done
  // ..." only when both keys are present, so waiting for that word waits for both outcomes.
  void StoredPageCannotReadLocalFiles() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const QString own = QString::fromStdString(app.app().working_dir);
    // This lies in the same temporary home but beside the working directory, not under it, so the
    // files exist and are readable by the process itself.
    const QString outside = home.dir() + "outside/";
    WriteText(outside + "secret.txt", "the secret");
    WriteImage(outside + "secret.png");
    // A page as a retrieval may bring it: it tries to read and show files.
    WriteText(
        own + "Cache/probe.htm",
        "<html><head><title>probing</title></head><body><script>\n"
        "const results = {};\n"
        "function done(key, value) { results[key] = value;\n"
        "  if (Object.keys(results).length == 2)\n"
        "    document.title = 'done read=' + results.read + ' image=' + results.image; }\n"
        "const x = new XMLHttpRequest();\n"
        "x.onload = () => done('read', 'read:' + x.responseText);\n"
        "x.onerror = () => done('read', 'blocked');\n"
        "try { x.open('GET', 'file://" +
            outside.toUtf8() +
            "secret.txt'); x.send(); }\n"
            "catch (e) { done('read', 'blocked'); }\n"
            "function probe(key, src) { const i = new Image();\n"
            "  i.onload = () => done(key, 'loaded'); i.onerror = () => done(key, 'blocked');\n"
            "  i.src = src; }\n"
            "probe('image', 'file://" +
            outside.toUtf8() +
            "secret.png');\n"
            "</script></body></html>");
    // The start page is left to finish first, so that the status checks below see the load of the
    // probe.
    QVERIFY(WaitForPage(app, QStringLiteral("getting_started.htm")));

    app.pane()->Display(own + "Cache/probe.htm");
    // No event loop runs between Display and this check, so the loading text has to be set within
    // the call.
    QVERIFY(app.pane()->status_text().startsWith(QStringLiteral("Loading... file://")));
    QVERIFY(app.window()->StatusText(1).startsWith(QStringLiteral("Loading... ")));
    QTRY_VERIFY_WITH_TIMEOUT(app.pane()->title().startsWith(QStringLiteral("done")), 20000);
    // A read that worked would give "done read=read:the secret ..." here, so the comparison also
    // shows which probe got through.
    QCOMPARE(app.pane()->title(), QStringLiteral("done read=blocked image=blocked"));
    // The script can name the page before the load has finished.
    QTRY_COMPARE_WITH_TIMEOUT(app.pane()->status_text(), QString(), 20000);
    // Only the loading prefix has to go; the window's field, unlike the pane's text, is not
    // required to become empty.
    QTRY_VERIFY_WITH_TIMEOUT(!app.window()->StatusText(1).startsWith(QStringLiteral("Loading... ")),
                             20000);
    app.Shutdown();
  }
};

TL_GUI_TEST(BrowserTest);

}  // namespace tl::app::test

#include "browser_test.moc"
