// Chromium's remote-control endpoint: its DevTools HTTP interface (version,
// the list of pages, a new page, activating a page), and a page's own
// WebSocket for sending it elsewhere.
//
// Threads: blocking calls, callable from any thread.
#pragma once

#include "browser/remote_endpoint.h"

namespace tl {

class DevToolsEndpoint final : public RemoteEndpoint {
 public:
  explicit DevToolsEndpoint(int port, std::chrono::milliseconds timeout = kEndpointTimeout)
      : RemoteEndpoint(port, timeout) {}

  bool Answers() const override;
  // The first page of the list, which the browser keeps with the most
  // recently active first.
  std::optional<BrowserPage> CurrentPage() const override;
  std::optional<BrowserPage> OpenPage(const std::string& url) const override;
  bool Navigate(const std::string& id, const std::string& url) const override;
  bool ActivatePage(const std::string& id) const override;

 private:
  // The body of a 200 answer to `method` `target`, or nullopt.
  std::optional<std::string> Request(const char* method, const std::string& target) const;
};

// The location as the endpoint's "new page" request takes it: every byte
// outside the unreserved set percent-encoded.
std::string EncodeForQuery(const std::string& url);

}  // namespace tl
