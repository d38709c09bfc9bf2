// A tiny forwarding HTTP proxy on 127.0.0.1 for the proxy cases. It records
// every request exactly as received, then forwards requests for
// "http://127.0.0.1:<port>/..." or "http://localhost:<port>/..." to that
// port with the request line in origin form ("GET /path HTTP/1.0", fragment
// dropped) and the header lines as received, and copies the answer back.
// Any other target, or one it cannot parse, gets "HTTP/1.0 502 Bad Gateway":
// it never connects anywhere but loopback.
//
// Threads: as HttpTestServer, which it is built on.
#pragma once

#include <string>
#include <vector>

#include "support/http_test_server.h"

namespace tl::test {

class ForwardProxy {
 public:
  ForwardProxy();

  int port() const { return server_.port(); }
  std::string PortText() const { return std::to_string(port()); }
  // Requests as the proxy received them, before forwarding.
  std::vector<ReceivedRequest> Requests() const { return server_.Requests(); }
  ReceivedRequest LastRequest() const { return server_.LastRequest(); }
  HttpTestServer& server() { return server_; }

  // Where and what to forward for a request the proxy received; port 0
  // when the target is not a loopback location (the proxy refuses it).
  struct Forward {
    int port = 0;  // 0: refuse
    std::string request;
  };
  static Forward Rewrite(const ReceivedRequest& request);

 private:
  HttpTestServer server_;
};

}  // namespace tl::test
