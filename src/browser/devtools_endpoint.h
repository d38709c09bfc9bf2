// The remote-control endpoint of a Chromium-family browser that Tidelantern
// started: its DevTools HTTP interface on 127.0.0.1. Only the plain HTTP
// requests are used (version, the list of pages, a new page, activating a
// page); each is one short connection with a time-out, as the browser may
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

class DevToolsEndpoint {
 public:
  explicit DevToolsEndpoint(int port, std::chrono::milliseconds timeout = kEndpointTimeout)
      : port_(port), timeout_(timeout) {}

  int port() const { return port_; }
  // The endpoint answers its version request.
  bool Answers() const;
  // The page the user sees: the first page of the list, which the browser
  // keeps with the most recently active first. nullopt without an answer
  // or without a page.
  std::optional<BrowserPage> CurrentPage() const;
  // Opens `url` in a new page, in front. The new page, or nullopt.
  std::optional<BrowserPage> OpenPage(const std::string& url) const;
  bool ActivatePage(const std::string& id) const;

 private:
  // The body of a 200 answer to `method` `target`, or nullopt.
  std::optional<std::string> Request(const char* method, const std::string& target) const;

  int port_;
  std::chrono::milliseconds timeout_;
};

// A free TCP port on 127.0.0.1 for a new endpoint, or 0.
int FreeLoopbackPort();

// The location as the endpoint's "new page" request takes it: every byte
// outside the unreserved set percent-encoded.
std::string EncodeForQuery(const std::string& url);

}  // namespace tl
