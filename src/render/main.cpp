// tidelantern-render: loads one page with the browser engine, offscreen and
// without a window, and writes the document its scripts built. The update
// worker starts it for Channels with RenderPage; the arguments, the input
// and the exit codes are described in update/render_protocol.h.
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/web_engine_setup.h"
#include "render/render_job.h"
#include "update/render_protocol.h"

namespace {

struct Arguments {
  tl::render::JobOptions job;
  std::optional<QNetworkProxy> proxy;
  bool credentials_from_stdin = false;
};

constexpr const char* kUsage =
    "usage: tidelantern-render --output FILE [--time-limit-ms N] [--proxy HOST:PORT] "
    "[--credentials-from-stdin] [--] LOCATION";

std::optional<QNetworkProxy> ParseProxy(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  bool ok = false;
  const int port = QString::fromStdString(text.substr(colon + 1)).toInt(&ok);
  if (!ok || port <= 0 || port > 65535) return std::nullopt;
  return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(host),
                       static_cast<quint16>(port));
}

// A location as the monitor keeps it: one without a scheme is an http://
// page; other schemes are not for this program.
std::optional<QUrl> ParseLocation(const std::string& text) {
  QString location = QString::fromStdString(text);
  if (!location.contains(QStringLiteral("://"))) location.prepend(QStringLiteral("http://"));
  QUrl url(location);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return std::nullopt;
  return url;
}

// Parses the arguments; the reason when they cannot be used.
std::optional<std::string> Parse(int argc, char** argv, Arguments& out) {
  std::optional<std::string> location;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (word == "--") {
      if (i + 1 != argc - 1) return "one location after --";
      location = argv[++i];
    } else if (word == "--output") {
      auto file = value();
      if (!file || file->empty()) return "--output needs a file";
      out.job.output = QString::fromStdString(*file);
    } else if (word == "--time-limit-ms") {
      auto text = value();
      bool ok = false;
      const long long ms = text ? QString::fromStdString(*text).toLongLong(&ok) : 0;
      if (!ok || ms <= 0 || ms > 3600 * 1000) return "--time-limit-ms needs 1 to 3600000";
      out.job.limit = std::chrono::milliseconds(ms);
    } else if (word == "--proxy") {
      auto text = value();
      out.proxy = text ? ParseProxy(*text) : std::nullopt;
      if (!out.proxy) return "--proxy needs HOST:PORT";
    } else if (word == "--credentials-from-stdin") {
      out.credentials_from_stdin = true;
    } else if (word.starts_with("-") || location) {
      return "unknown argument " + word;
    } else {
      location = word;
    }
  }
  if (out.job.output.isEmpty()) return "--output is missing";
  if (!location) return "the location is missing";
  auto url = ParseLocation(*location);
  if (!url) return "not an http:// or https:// location: " + *location;
  out.job.location = *url;
  return std::nullopt;
}

void ReadCredentials(tl::render::JobOptions& job) {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const QString value = QString::fromStdString(line.substr(eq + 1));
    if (name == "user") job.user_id = value;
    if (name == "password") job.password = value;
    if (name == "proxy-user") job.proxy_user = value;
    if (name == "proxy-password") job.proxy_password = value;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (auto problem = Parse(argc, argv, arguments)) {
    std::printf("%s\n%s\n", problem->c_str(), kUsage);
    return tl::render_exit::kUsage;
  }
  if (arguments.credentials_from_stdin) ReadCredentials(arguments.job);

  // No window is ever shown: the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tl::app::PrepareWebEngine();
  QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine reads switches from the program's arguments; it gets none of
  // ours, least of all a location that looks like one.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QGuiApplication application(qt_argc, qt_argv);
  if (arguments.proxy) QNetworkProxy::setApplicationProxy(*arguments.proxy);

  tl::render::RenderJob job(arguments.job);
  QObject::connect(&job, &tl::render::RenderJob::Finished, &application,
                   [](int code, const QString& reason) {
                     if (!reason.isEmpty()) std::printf("%s\n", reason.toUtf8().constData());
                     std::fflush(stdout);
                     QCoreApplication::exit(code);
                   });
  QTimer::singleShot(0, &job, &tl::render::RenderJob::Start);
  return QGuiApplication::exec();
}
