#include "app/browser_pane.h"

#include <QDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <utility>

#include "present/viewing.h"

namespace tl::app {
namespace {

bool InsideOwnDirs(const QUrl& url, const QStringList& own_dirs) {
  if (!url.isLocalFile()) return false;
  const QString path = QDir::cleanPath(url.toLocalFile());
  for (const QString& dir : own_dirs)
    if (!dir.isEmpty() && (path + '/').startsWith(dir)) return true;
  return false;
}

// A stored page may load its images and style sheets from the web, but no
// local file outside this program's own directories.
class LocalFileGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  // `own_dirs` belongs to the pane, which outlives every request.
  explicit LocalFileGuard(const QStringList& own_dirs, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), own_dirs_(own_dirs) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (url.scheme() != QLatin1String("file")) return;
    // What the program itself loads into the main frame (including a file
    // the user picked with Open...) is checked in the page.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    if (!InsideOwnDirs(url, own_dirs_)) info.block(true);
  }

 private:
  const QStringList& own_dirs_;
};

class PanePage final : public QWebEnginePage {
 public:
  PanePage(QWebEngineProfile* profile, const QStringList& own_dirs, const QStringList& site_dirs,
           QObject* parent)
      : QWebEnginePage(profile, parent), own_dirs_(own_dirs), site_dirs_(site_dirs) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    // A published site's pages need their style sheet, images and frames,
    // all local files; every other local page keeps to itself.
    if (main_frame)
      settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                               InsideOwnDirs(url, site_dirs_));
    if (url.scheme() != QLatin1String("file")) return true;
    // Loads the program asks for (typed, reload, history) may show any file
    // the user chose; a page may only lead to the program's own files.
    if (type == NavigationTypeTyped || type == NavigationTypeReload ||
        type == NavigationTypeBackForward)
      return true;
    return InsideOwnDirs(url, own_dirs_);
  }

 private:
  const QStringList& own_dirs_;
  const QStringList& site_dirs_;
};

}  // namespace

BrowserPane::BrowserPane(QString help_dir, QStringList own_dirs, QWidget* parent)
    : QWidget(parent), help_dir_(std::move(help_dir)), own_dirs_(std::move(own_dirs)) {
  if (!own_dirs_.contains(help_dir_)) own_dirs_.append(help_dir_);
  // An off-the-record profile without an HTTP cache: every view shows what
  // is on disk now, so there is nothing stale to drop before a load.
  profile_ = new QWebEngineProfile(this);
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->setUrlRequestInterceptor(new LocalFileGuard(own_dirs_, profile_));

  page_ = new PanePage(profile_, own_dirs_, site_dirs_, this);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

  view_ = new QWebEngineView(this);
  view_->setPage(page_);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  connect(page_, &QWebEnginePage::loadStarted, this, [this] {
    loading_ = true;
    status_ = QStringLiteral("Loading... ") + page_->requestedUrl().toString();
    emit StatusChanged(status_);
  });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    loading_ = false;
    if (next_url_) {
      // The end of a load that a newer one took the place of.
      const QUrl next = *std::exchange(next_url_, std::nullopt);
      Navigate(next);
      return;
    }
    finished_url_ = page_->url();
    finished_ok_ = ok;
    status_.clear();
    emit StatusChanged(status_);
    emit LoadFinished(ok);
  });
}

BrowserPane::~BrowserPane() {
  // The page must go before its profile.
  view_->setPage(nullptr);
  delete page_;
}

QString BrowserPane::CompleteUrl(const QString& text) {
  if (text.size() > 1 && text[1] == ':' && text[0].isLetter()) {
    // A drive-letter path: no such thing here, but an old profile or a
    // command file may still hand one over; show it as a local file.
    return QStringLiteral("file:///") + text;
  }
  return QString::fromStdString(PaneUrl(text.toStdString()));
}

void BrowserPane::Display(const QString& text) { Load(QUrl(CompleteUrl(text))); }

void BrowserPane::DisplaySite(const QString& site_dir, const QString& page) {
  if (!own_dirs_.contains(site_dir)) own_dirs_.append(site_dir);
  if (!site_dirs_.contains(site_dir)) site_dirs_.append(site_dir);
  Display(page);
}

void BrowserPane::Load(const QUrl& url) {
  requested_url_ = url;
  status_ = QStringLiteral("Loading... ") + url.toString();
  emit StatusChanged(status_);
  if (loading_) {
    // A load started while another is under way can be lost with it: the
    // one under way is stopped and the new one starts once it has ended.
    const bool stopping = next_url_.has_value();
    next_url_ = url;
    if (stopping) return;
    page_->triggerAction(QWebEnginePage::Stop);
    // Should the stopped load never report its end, the new one starts all
    // the same.
    QTimer::singleShot(kStopWait, this, [this] {
      if (!next_url_) return;
      loading_ = false;
      Navigate(*std::exchange(next_url_, std::nullopt));
    });
    return;
  }
  Navigate(url);
}

void BrowserPane::Navigate(const QUrl& url) {
  // The same URL again (a generated page written anew) must be read afresh.
  if (url == page_->url())
    page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
  else
    page_->load(url);
}

void BrowserPane::ClosingRefresh() {
  Load(QUrl::fromLocalFile(help_dir_ + QStringLiteral("blank.htm")));
}

void BrowserPane::ShowGettingStarted() {
  ClosingRefresh();
  Load(QUrl::fromLocalFile(help_dir_ + QStringLiteral("getting_started.htm")));
}

bool BrowserPane::ShowsOwnPage() const {
  const QUrl current = page_->url();
  const QString scheme = current.scheme();
  return current.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
         scheme == QLatin1String("view-source") || scheme == QLatin1String("qrc");
}

void BrowserPane::ViewSource() {
  if (ShowsOwnPage()) return;
  Load(QUrl(QStringLiteral("view-source:") + page_->url().toString()));
}

void BrowserPane::Reload() {
  if (ShowsOwnPage()) return;
  page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

QUrl BrowserPane::url() const { return page_->url(); }
QString BrowserPane::title() const { return page_->title(); }

}  // namespace tl::app
