// Firefox's remote-control endpoint: WebDriver BiDi over a WebSocket at
// "/session". Every call opens a session of its own and ends it again, as
// the browser takes one session at a time.
//
// Threads: blocking calls, callable from any thread.
#pragma once

#include "browser/remote_endpoint.h"

namespace tl {

class BidiEndpoint final : public RemoteEndpoint {
 public:
  explicit BidiEndpoint(int port, std::chrono::milliseconds timeout = kEndpointTimeout)
      : RemoteEndpoint(port, timeout) {}

  // The WebSocket opens (no session is made for the question).
  bool Answers() const override;
  // The visible tab of the window (the first tab when none says so).
  std::optional<BrowserPage> CurrentPage() const override;
  std::optional<BrowserPage> OpenPage(const std::string& url) const override;
  bool Navigate(const std::string& id, const std::string& url) const override;
  bool ActivatePage(const std::string& id) const override;

 private:
  class Session;
};

}  // namespace tl
