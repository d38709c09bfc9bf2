// The internal browser pane: a QWebEngineView with the display rules of the
// viewing commands. Stored pages are outside input, so the pane's page may
// neither read local files nor reach local pages other than this program's
// own (the cache, the generated pages, the help pages).
//
// Threads: the GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <optional>

class QWebEngineView;
class QWebEngineProfile;
class QWebEnginePage;

namespace tl::app {

class BrowserPane final : public QWidget {
  Q_OBJECT
 public:
  // `help_dir` holds "blank.htm" and "getting_started.htm"; `own_dirs` are
  // the directories whose files the pane's pages may show (each ends in '/').
  BrowserPane(QString help_dir, QStringList own_dirs, QWidget* parent = nullptr);
  ~BrowserPane() override;

  // The display rules: completes a drive-letter path or a text without "//",
  // forgets what it had shown, then loads.
  void Display(const QString& text);
  // Shows a page of a published site in `site_dir` (ending in '/'), whose
  // pages may load the site's own files.
  void DisplaySite(const QString& site_dir, const QString& page);
  // Stops loading, forgets the page and shows "blank.htm".
  void ClosingRefresh();
  void ShowGettingStarted();
  void ViewSource();
  void StopLoad() { ClosingRefresh(); }
  void Reload();
  // The page shown is one of the engine's own (blank, about:, data:,
  // view-source:), which Reload and Save As leave alone.
  bool ShowsOwnPage() const;

  QUrl url() const;
  // The URL last handed to the engine to load.
  QUrl requested_url() const { return requested_url_; }
  // The page whose load finished last, and whether it loaded.
  QUrl finished_url() const { return finished_url_; }
  bool finished_ok() const { return finished_ok_; }
  QString title() const;
  bool loading() const { return loading_; }
  // "Loading... " + URL while a page loads, else empty.
  QString status_text() const { return status_; }
  QWebEngineView* view() const { return view_; }

  static QString CompleteUrl(const QString& text);

 signals:
  void StatusChanged(const QString& text);
  void LoadFinished(bool ok);

 private:
  void Load(const QUrl& url);
  // Starts loading `url` now.
  void Navigate(const QUrl& url);

  QString help_dir_;
  QStringList own_dirs_;
  QStringList site_dirs_;
  QWebEngineProfile* profile_;
  QWebEnginePage* page_;
  QWebEngineView* view_;
  bool loading_ = false;
  // A load asked for while another was under way; it starts when that one
  // has ended.
  std::optional<QUrl> next_url_;
  static constexpr int kStopWait = 2000;  // ms
  QString status_;
  QUrl finished_url_;
  QUrl requested_url_;
  bool finished_ok_ = false;
};

}  // namespace tl::app
