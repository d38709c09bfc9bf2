// A tiny forwarding HTTP proxy on 127.0.0.1 for the proxy cases. It records
// every request exactly as received, then forwards requests for
// "http://127.0.0.1:<port>/..." or "http://localhost:<port>/..." to that
// port with the request line in origin form ("GET /path HTTP/1.0", fragment
// dropped) and the header lines as received, and copies the answer back.
// Any other target, or one it cannot parse, gets "HTTP/1.0 502 Bad Gateway":
// it never connects anywhere but loopback.
//
// CONNECT to "127.0.0.1:<port>", "localhost:<port>" or "[::1]:<port>"
// opens a tunnel ("HTTP/1.0 200 Connection established") unless tunnels are
// refused ("HTTP/1.0 403 Forbidden") or a login is required and the
// request's Proxy-Authorization does not carry it ("HTTP/1.0 407 Proxy
// Authentication Required").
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

  // Set before the requests start.
  void RefuseTunnels() { refuse_tunnels_ = true; }
  // "user:password" that CONNECT must present as Basic proxy authorisation.
  void RequireLogin(std::string login) { required_login_ = std::move(login); }

 private:
  ServerReply Tunnel(const ReceivedRequest& request) const;

  HttpTestServer server_;
  bool refuse_tunnels_ = false;
  std::string required_login_;
};

}  // namespace tl::test
