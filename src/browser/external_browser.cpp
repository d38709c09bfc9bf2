#include "browser/external_browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file_holders.h"
#include "browser/bidi_endpoint.h"
#include "browser/devtools_endpoint.h"
#include "browser/loopback_connection.h"
#include "present/viewing.h"

namespace tl {

namespace {

// The endpoint of the browser this program started, for its next run.
constexpr const char* kEndpointNote = "TidelanternEndpoint";

bool ReadWhole(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// A process that ended but was not reaped (a container's first process may
// never reap the orphans it inherits) still answers kill(); its state in
// /proc tells.
bool ProcessLives(pid_t pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

pid_t StartDetached(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Everything the children need is made before fork: after it only
  // async-signal-safe calls are allowed in a threaded process.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  UniqueFd report_in(ends[0]);
  UniqueFd report_out(ends[1]);
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    report_in.Reset();
    report_out.Reset();
    errno = error;
    return -1;
  }
  if (middle == 0) {
    // The middle child only forks the browser and ends, so the browser is
    // reparented and never becomes our zombie.
    report_in.Reset();
    ::setsid();
    const pid_t browser = ::fork();
    if (browser == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execvp(argv[0], argv.data());
      const int error = errno;
      (void)!::write(report_out.get(), &error, sizeof error);
      ::_exit(127);
    }
    (void)!::write(report_out.get(), &browser, sizeof browser);
    ::_exit(browser < 0 ? 1 : 0);
  }
  report_out.Reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t browser = -1;
  int exec_error = 0;
  const bool have_pid = ReadWhole(report_in.get(), &browser, sizeof browser) && browser > 0;
  // End of file here means the exec went through (the pipe closed on exec).
  const bool exec_failed = have_pid && ReadWhole(report_in.get(), &exec_error, sizeof exec_error);
  report_in.Reset();
  if (!have_pid || exec_failed) {
    errno = exec_failed ? exec_error : ECHILD;
    return -1;
  }
  return browser;
}

std::string CapturedName(const std::string& caption, BrowserKind kind) {
  auto drop_last = [&caption](std::size_t count) {
    return caption.substr(0, caption.size() > count ? caption.size() - count : 0);
  };
  if (kind == BrowserKind::kInternetExplorer) return drop_last(1);
  if (caption.find("Netscape - [") != std::string::npos) {
    const std::string cut = drop_last(1);
    return cut.substr(cut.find('[') + 1);
  }
  return drop_last(11);
}

ExternalBrowser::ExternalBrowser(std::string program, BrowserKind kind, std::string profile_dir,
                                 UserInterfacePort& ui)
    : program_(std::move(program)), kind_(kind), profile_dir_(std::move(profile_dir)), ui_(ui) {}

void ExternalBrowser::SetProgram(std::string program, BrowserKind kind) {
  program_ = std::move(program);
  kind_ = kind;
}

bool ExternalBrowser::RemoteControlled() const {
  return BrowserFamilyOf(program_) != BrowserFamily::kOther && !profile_dir_.empty();
}

std::string ExternalBrowser::ProfileDir() const {
  return profile_dir_ +
         (BrowserFamilyOf(program_) == BrowserFamily::kMozilla ? "firefox/" : "chromium/");
}

std::unique_ptr<RemoteEndpoint> ExternalBrowser::MakeEndpoint(int port) const {
  if (BrowserFamilyOf(program_) == BrowserFamily::kMozilla)
    return std::make_unique<BidiEndpoint>(port);
  return std::make_unique<DevToolsEndpoint>(port);
}

const RemoteEndpoint* ExternalBrowser::LiveEndpoint() const {
  if (endpoint_ && endpoint_->Answers()) return endpoint_.get();
  if (!RemoteControlled()) return nullptr;
  // A browser started by an earlier run: its port and process as that run
  // noted them in the profile.
  std::ifstream file(ProfileDir() + kEndpointNote);
  int port = 0;
  pid_t pid = -1;
  if (!(file >> port >> pid) || port <= 0 || port > 65535) return nullptr;
  if (endpoint_ && endpoint_->port() == port) return nullptr;  // asked above
  auto found = MakeEndpoint(port);
  if (!found->Answers()) return nullptr;
  endpoint_ = std::move(found);
  if (ProcessLives(pid)) started_ = pid;
  return endpoint_.get();
}

const RemoteEndpoint* ExternalBrowser::ReadyEndpoint() const {
  const RemoteEndpoint* endpoint = LiveEndpoint();
  // A browser just started takes a moment before its endpoint answers.
  const auto deadline = std::chrono::steady_clock::now() + kEndpointStartup;
  while (!endpoint && endpoint_ && ProcessLives(started_) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    endpoint = LiveEndpoint();
  }
  return endpoint;
}

bool ExternalBrowser::IsRunning() const {
  return LiveEndpoint() != nullptr || ProcessLives(started_);
}

std::vector<std::string> ExternalBrowser::Arguments(const std::string& url, int port) const {
  std::vector<std::string> arguments{program_};
  if (port > 0 && BrowserFamilyOf(program_) == BrowserFamily::kMozilla) {
    arguments.insert(arguments.end(), {"--remote-debugging-port=" + std::to_string(port),
                                       "--profile", ProfileDir(), "--no-remote", "--new-instance"});
  } else if (port > 0) {
    arguments.insert(arguments.end(), {"--remote-debugging-port=" + std::to_string(port),
                                       "--user-data-dir=" + ProfileDir(), "--no-first-run",
                                       "--no-default-browser-check"});
  }
  if (!url.empty()) arguments.push_back(url);
  return arguments;
}

pid_t ExternalBrowser::Start(const std::string& url, int port) {
  const pid_t started = program_.empty() ? -1 : StartDetached(Arguments(url, port));
  if (started < 0) ui_.Tell(std::string(kCannotFindBrowser) + program_, MessageIcon::Warning);
  return started;
}

bool ExternalBrowser::Launch(const std::string& url) {
  if (IsRunning()) return false;
  int port = 0;
  if (RemoteControlled()) {
    std::error_code ignored;
    std::filesystem::create_directories(ProfileDir(), ignored);
    port = FreeLoopbackPort();
  }
  started_ = Start(url, port);
  endpoint_.reset();
  if (started_ > 0 && port > 0) {
    endpoint_ = MakeEndpoint(port);
    std::ofstream(ProfileDir() + kEndpointNote, std::ios::trunc) << port << ' ' << started_ << '\n';
  }
  return true;
}

bool ExternalBrowser::OpenUrl(const std::string& url) {
  if (const RemoteEndpoint* endpoint = ReadyEndpoint()) {
    // An endpoint takes locations only, and the help pages come as paths.
    const std::string location = url.starts_with('/') ? PaneUrl(url) : url;
    // The page on show takes the location, as a browser's own "open this
    // in the last active window" did; without one a new page opens.
    auto page = endpoint->CurrentPage();
    if (!page || !endpoint->Navigate(page->id, location)) page = endpoint->OpenPage(location);
    if (page) endpoint->ActivatePage(page->id);
    return page.has_value();
  }
  // A browser with an endpoint that is gone is started again, endpoint and
  // all, never without one; one that lives but does not answer yet (still
  // starting) is left alone.
  if (RemoteControlled()) return Launch(url) && started_ > 0;
  return Start(url, 0) > 0;
}

bool ExternalBrowser::Send(const std::string& url, bool activate) {
  if (url.empty()) {
    ui_.Tell(kNothingToSend);
    return false;
  }
  if (kind_ == BrowserKind::kNetscape && activate && !Activate()) {
    ui_.Tell(kBrowserNotActive);
    return false;
  }
  return OpenUrl(url);
}

bool ExternalBrowser::Activate() {
  if (const RemoteEndpoint* endpoint = ReadyEndpoint()) {
    const auto page = endpoint->CurrentPage();
    return page && endpoint->ActivatePage(page->id);
  }
  return IsRunning();
}

std::optional<BrowserWindowInfo> ExternalBrowser::GetWindowInfo() const {
  const RemoteEndpoint* endpoint = ReadyEndpoint();
  if (!endpoint) return std::nullopt;
  const auto page = endpoint->CurrentPage();
  if (!page) return std::nullopt;
  // The caption in the form the kind's answer gives it, so that the
  // capture's naming rules give back the title, whatever it holds.
  const std::string caption = kind_ == BrowserKind::kInternetExplorer
                                  ? page->title + '"'
                                  : "Netscape - [" + page->title + "]";
  return BrowserWindowInfo{page->url, caption};
}

std::optional<CaptureSource> ExternalBrowser::Capture() {
  const auto info = GetWindowInfo();
  if (!info) {
    ui_.Tell(kCannotReadBrowser);
    return std::nullopt;
  }
  return CaptureSource{CapturedName(info->caption, kind_), info->url};
}

}  // namespace tl
