// The remote-control endpoint of a browser that Tidelantern started, on
// 127.0.0.1: Chromium's DevTools HTTP interface or Firefox's WebDriver BiDi.
// Each call is one short conversation with a time-out, as the browser may
// be busy or gone.
//
// Threads: blocking calls, callable from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tl {

// How long one request may take, as long as a request to the browsers
// always could.
inline constexpr std::chrono::milliseconds kEndpointTimeout{3000};

struct BrowserPage {
  std::string id;
  std::string url;
  std::string title;
};

class RemoteEndpoint {
 public:
  explicit RemoteEndpoint(int port, std::chrono::milliseconds timeout)
      : port_(port), timeout_(timeout) {}
  virtual ~RemoteEndpoint() = default;
  int port() const { return port_; }
  // The endpoint answers.
  virtual bool Answers() const = 0;
  // The page the user sees; nullopt without an answer or without a page.
  virtual std::optional<BrowserPage> CurrentPage() const = 0;
  // Opens `url` in a new page, in front. The new page, or nullopt.
  virtual std::optional<BrowserPage> OpenPage(const std::string& url) const = 0;
  // Page `id` goes to `url`; false when the browser did not take it.
  virtual bool Navigate(const std::string& id, const std::string& url) const = 0;
  virtual bool ActivatePage(const std::string& id) const = 0;

 protected:
  int port_;
  std::chrono::milliseconds timeout_;
};

}  // namespace tl
