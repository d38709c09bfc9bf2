#include "render/render_job.h"

#include <QSaveFile>
#include <QVariantList>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>

#include "update/render_protocol.h"

namespace tl::render {

namespace {

constexpr int kPollMs = 100;
// Chromium's own code for a load that another one replaced (a script that
// moves to another page): not the end of the job.
constexpr int kLoadAborted = -3;

// Only web pages: a page may not lead the engine to local files or other
// schemes.
class WebOnlyPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
  }
};

// Runs in the page's own world before its scripts: counts the fetch and
// XMLHttpRequest calls under way, and keeps every ended request in the
// resource timing list (whose default room is 250).
const char kWatchScript[] = R"JS(
(() => {
  let pending = 0;
  Object.defineProperty(window, '__tidelanternPending', { get: () => pending });
  if (performance.setResourceTimingBufferSize) performance.setResourceTimingBufferSize(1000000);
  const originalFetch = window.fetch;
  if (originalFetch) {
    window.fetch = function (...args) {
      pending++;
      let answer;
      try { answer = originalFetch.apply(this, args); } catch (e) { pending--; throw e; }
      return answer.finally(() => { pending--; });
    };
  }
  const originalSend = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function (...args) {
    pending++;
    this.addEventListener('loadend', () => { pending--; }, { once: true });
    try { return originalSend.apply(this, args); } catch (e) { pending--; throw e; }
  };
})();
)JS";

const char kProbe[] =
    "[window.__tidelanternPending || 0, performance.getEntriesByType('resource').length, "
    "document.readyState]";

// The document is written as UTF-8 whatever the page came in, so it must
// say so: a character set declared for the bytes the server sent would
// garble every stored letter beyond ASCII.
const char kDocument[] = R"JS(
(() => {
  const root = document.documentElement;
  if (!root) return '';
  for (const meta of document.querySelectorAll('meta[http-equiv]'))
    if (meta.httpEquiv.toLowerCase() === 'content-type') meta.remove();
  for (const meta of document.querySelectorAll('meta[charset]')) meta.setAttribute('charset', 'utf-8');
  if (document.head && !document.querySelector('meta[charset]')) {
    const meta = document.createElement('meta');
    meta.setAttribute('charset', 'utf-8');
    document.head.prepend(meta);
  }
  return root.outerHTML;
})()
)JS";

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

// Counts the requests the page starts; images are never requested.
class RequestCounter final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo&) override { ++started_; }
  qint64 started() const { return started_; }

 private:
  std::atomic<qint64> started_{0};
};

RenderJob::RenderJob(JobOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  // Off the record and without a cache: every render sees the page as it is
  // now, and nothing of it stays on disk.
  profile_ = new QWebEngineProfile(this);
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  counter_ = new RequestCounter(profile_);
  profile_->setUrlRequestInterceptor(counter_);

  page_ = new WebOnlyPage(profile_, this);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

  QWebEngineScript watch;
  watch.setName(QStringLiteral("tidelantern-watch"));
  watch.setSourceCode(QString::fromUtf8(kWatchScript));
  watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
  watch.setWorldId(QWebEngineScript::MainWorld);
  watch.setRunsOnSubFrames(false);
  page_->scripts().insert(watch);

  connect(page_, &QWebEnginePage::loadingChanged, this, &RenderJob::OnLoading);
  connect(page_, &QWebEnginePage::authenticationRequired, this, &RenderJob::OnAuthentication);
  connect(page_, &QWebEnginePage::proxyAuthenticationRequired, this,
          [this](const QUrl&, QAuthenticator* authenticator, const QString&) {
            if (proxy_login_offered_ || options_.proxy_user.isEmpty()) {
              *authenticator = QAuthenticator();  // refused: the load fails
              return;
            }
            proxy_login_offered_ = true;
            authenticator->setUser(options_.proxy_user);
            authenticator->setPassword(options_.proxy_password);
          });
  // Certificate errors are not answered, so the engine refuses the page.

  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &RenderJob::Poll);
  limit_.setSingleShot(true);
  limit_.setInterval(static_cast<int>(options_.limit.count()));
  connect(&limit_, &QTimer::timeout, this, [this] {
    if (capturing_) return;
    Finish(render_exit::kNeverQuiet, loaded_ ? QStringLiteral("the page was still busy")
                                             : QStringLiteral("the page was still loading"));
  });
}

RenderJob::~RenderJob() {
  // The page must go before its profile.
  delete page_;
}

void RenderJob::Start() {
  since_activity_.start();
  limit_.start();
  poll_.start();
  page_->load(options_.location);
  // Without a view the page counts as hidden, and a hidden page's timers are
  // slowed down; the scripts should run as in a tab in front. Only a page
  // that has begun loading can be shown.
  page_->setVisible(true);
}

void RenderJob::OnLoading(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      loaded_ = false;
      since_activity_.restart();
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      if (login_refused_) {
        Finish(render_exit::kLoginNeeded, QStringLiteral("the server refused the login"));
        return;
      }
      loaded_ = true;
      since_activity_.restart();
      return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      break;
  }
  const int code = info.errorCode();
  switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
      if (code == 401 || code == 407 || login_refused_)
        Finish(render_exit::kLoginNeeded, QStringLiteral("HTTP status %1").arg(code));
      else
        Finish(render_exit::kHttpError, QStringLiteral("HTTP status %1").arg(code));
      return;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
      Finish(render_exit::kLoadFailed, QStringLiteral("certificate error: ") + info.errorString());
      return;
    default:
      if (code == kLoadAborted) return;
      if (login_refused_) {
        Finish(render_exit::kLoginNeeded, QStringLiteral("the server refused the login"));
        return;
      }
      Finish(render_exit::kLoadFailed, info.errorString().isEmpty()
                                           ? QStringLiteral("error %1").arg(code)
                                           : info.errorString());
      return;
  }
}

void RenderJob::OnAuthentication(const QUrl& url, QAuthenticator* authenticator) {
  // The item's credentials are for its own server only, and only once: a
  // second question means they were refused.
  const bool have = !options_.user_id.isEmpty() || !options_.password.isEmpty();
  const bool own_server = SameOrigin(url, options_.location);
  if (!have || login_offered_ || !own_server) {
    // Another site's question (a frame, a script) is declined without
    // failing the page; the page's own means the item cannot log in.
    if (own_server) login_refused_ = true;
    *authenticator = QAuthenticator();
    return;
  }
  login_offered_ = true;
  authenticator->setUser(options_.user_id);
  authenticator->setPassword(options_.password);
}

void RenderJob::Poll() {
  if (finished_ || capturing_) return;
  const qint64 started = counter_->started();
  if (started != seen_requests_) {
    seen_requests_ = started;
    since_activity_.restart();
  }
  if (!loaded_) return;
  // One probe at a time: the timer stops until its answer is in.
  poll_.stop();
  page_->runJavaScript(
      QString::fromLatin1(kProbe), QWebEngineScript::MainWorld, [this](const QVariant& answer) {
        if (finished_ || capturing_) return;
        const QVariantList values = answer.toList();
        if (values.size() == 3) {
          pending_ = values[0].toInt();
          const qint64 entries = values[1].toLongLong();
          if (entries != seen_entries_ || pending_ > 0) {
            seen_entries_ = entries;
            since_activity_.restart();
          }
          const bool complete = values[2].toString() == QLatin1String("complete");
          if (complete && pending_ == 0 && since_activity_.elapsed() >= kRenderQuietTime.count()) {
            Capture();
            return;
          }
        }
        poll_.start();
      });
}

void RenderJob::Capture() {
  capturing_ = true;
  // Read from a world of its own, where the page's scripts cannot replace
  // what outerHTML answers.
  page_->runJavaScript(QString::fromUtf8(kDocument), QWebEngineScript::ApplicationWorld,
                       [this](const QVariant& document) {
                         QSaveFile out(options_.output);
                         if (!out.open(QIODevice::WriteOnly) ||
                             out.write(document.toString().toUtf8()) < 0 || !out.commit()) {
                           Finish(render_exit::kCannotWrite,
                                  options_.output + QStringLiteral(": ") + out.errorString());
                           return;
                         }
                         Finish(render_exit::kRendered, QString());
                       });
}

void RenderJob::Finish(int code, const QString& reason) {
  if (finished_) return;
  finished_ = true;
  poll_.stop();
  limit_.stop();
  emit Finished(code, reason);
}

}  // namespace tl::render
