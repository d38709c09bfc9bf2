// One page rendered by the browser engine: load it (images off, an
// off-the-record profile without cache), wait until it is quiet, hand back
// document.documentElement.outerHTML. The exit codes and the quiet rule are
// those of update/render_protocol.h.
//
// Threads: the Qt main thread.
#pragma once

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

namespace tl::render {

class RequestCounter;

struct JobOptions {
  QUrl location;
  QString output;  // the file the document goes to
  std::chrono::milliseconds limit{30000};
  QString user_id;
  QString password;
  QString proxy_user;
  QString proxy_password;
};

class RenderJob final : public QObject {
  Q_OBJECT

 public:
  explicit RenderJob(JobOptions options, QObject* parent = nullptr);
  ~RenderJob() override;

  void Start();

 signals:
  // The job is over: an exit code of render_exit and, on failure, the reason.
  void Finished(int code, const QString& reason);

 private:
  void OnLoading(const QWebEngineLoadingInfo& info);
  void OnAuthentication(const QUrl& url, QAuthenticator* authenticator);
  void Poll();
  void Capture();
  void Finish(int code, const QString& reason);

  JobOptions options_;
  QWebEngineProfile* profile_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  RequestCounter* counter_ = nullptr;  // owned by the profile
  QTimer poll_;
  QTimer limit_;
  QElapsedTimer since_activity_;
  bool loaded_ = false;
  bool login_offered_ = false;  // the credentials went to the server once
  bool login_refused_ = false;  // asked again, or asked without credentials
  bool proxy_login_offered_ = false;
  bool capturing_ = false;
  bool finished_ = false;
  qint64 seen_requests_ = -1;  // requests started, as last looked at
  qint64 seen_entries_ = -1;   // requests ended, as the page last told
  int pending_ = 0;            // fetch and XMLHttpRequest calls under way
};

}  // namespace tl::render
