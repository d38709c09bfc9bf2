// The external browser: pages go to the browser program the user
// configured, which is started with an argument vector, never a shell, so
// no location can run a command.
//
// A Chromium-family or Mozilla-family browser is started by Tidelantern
// with a remote-control endpoint of its own on 127.0.0.1, on a free port,
// with a profile folder under the cache directory (Chromium: DevTools;
// Firefox: WebDriver BiDi); over it the bridge opens pages, brings them
// forward and reads the page on show for "Capture Channel from Browser".
// Any other browser gets each page as an argument and takes it into its
// open window by its own single-instance mechanism, as browsers here do;
// its page cannot be read back.
//
// Threads: the front end's thread (it may show a message through the port,
// and the endpoint's requests block for up to three seconds each).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ui_port.h"
#include "browser/remote_endpoint.h"
#include "model/doc.h"
#include "settings/app_values.h"

namespace tl {

inline constexpr const char* kNothingToSend = "Nothing to send to external browser.";
inline constexpr const char* kCannotFindBrowser = "Can't find external browser:\r\n\r\n";
inline constexpr const char* kBrowserNotActive = "External browser is not active.";
inline constexpr const char* kCannotReadBrowser =
    "Tidelantern can only read the page of a Chromium or Firefox browser that it started "
    "itself.\r\nShow a Channel in the external browser first, then capture it.";

// How long a browser may take after its start before its endpoint answers.
inline constexpr std::chrono::seconds kEndpointStartup{10};

// Where the browser's page and its window's caption are read from: the
// caption as the browser of that kind shows it.
struct BrowserWindowInfo {
  std::string url;
  std::string caption;
};

// The name a captured Channel gets from the browser's caption: a Netscape
// caption that holds "Netscape - [" loses its last character and keeps what
// follows its first "["; another Netscape caption loses its last 11
// characters (" - Netscape"); an Internet Explorer caption loses its last
// character (the quote its answer ends with).
std::string CapturedName(const std::string& caption, BrowserKind kind);

class ExternalBrowser {
 public:
  // `profile_dir` (ending in '/') holds the profiles of the browsers that
  // Tidelantern starts, one folder for each family.
  ExternalBrowser(std::string program, BrowserKind kind, std::string profile_dir,
                  UserInterfacePort& ui);

  // The Setup sheet may name another program; the next start uses it.
  void SetProgram(std::string program, BrowserKind kind);

  // The remote-control endpoint answers, or the process this bridge started
  // lives.
  bool IsRunning() const;
  // Starts the browser when it is not running, opening `url` ("" for none).
  // True when it was started by this call, and also when it could not be
  // started ("Can't find external browser:" and the path was shown): either
  // way there is no running browser to hand a page to.
  bool Launch(const std::string& url);
  // Shows `url`: "Nothing to send to external browser." for an empty one.
  // Over the endpoint the page on show goes there (a new page opens when
  // there is none) and comes to the front; otherwise the program is
  // started with it. With `activate` a Netscape-kind browser
  // must be running first ("External browser is not active." otherwise),
  // and the page is brought forward.
  bool Send(const std::string& url, bool activate);
  // Brings the current page forward; false when the browser is not running.
  bool Activate();
  // The page on show, over the endpoint only.
  std::optional<BrowserWindowInfo> GetWindowInfo() const;
  // "Capture Channel from Browser" with an external browser: the page on
  // show named by the caption rules; without an endpoint to read it from,
  // the message that says so, and nullopt.
  std::optional<CaptureSource> Capture();

  // The process this bridge started (for finding its window), or -1.
  pid_t process() const { return started_; }
  int port() const { return endpoint_ ? endpoint_->port() : 0; }
  // The profile folder of the configured program's family.
  std::string ProfileDir() const;

 private:
  // The endpoint when it answers. A browser started in an earlier run is
  // found again by the port noted in its profile.
  const RemoteEndpoint* LiveEndpoint() const;
  // LiveEndpoint, waiting (kEndpointStartup at most) for the endpoint of
  // the browser this bridge just started.
  const RemoteEndpoint* ReadyEndpoint() const;
  // The program is started with an endpoint (a Chromium or Mozilla one).
  bool RemoteControlled() const;
  bool OpenUrl(const std::string& url);
  std::vector<std::string> Arguments(const std::string& url, int port) const;
  std::unique_ptr<RemoteEndpoint> MakeEndpoint(int port) const;
  // Starts the program ("Can't find external browser:" when it cannot be).
  pid_t Start(const std::string& url, int port);

  std::string program_;
  BrowserKind kind_;
  std::string profile_dir_;
  UserInterfacePort& ui_;
  mutable pid_t started_ = -1;
  mutable std::unique_ptr<RemoteEndpoint> endpoint_;
};

// Starts the program `arguments[0]` with the rest as its arguments,
// detached from this process (it outlives it and leaves no zombie behind).
// Answers the started process's id, or -1 with errno set when it could not
// be started.
pid_t StartDetached(const std::vector<std::string>& arguments);

}  // namespace tl
