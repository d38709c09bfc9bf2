/*
 * Turns the test server into a loopback proxy by giving it a handler that answers each request
 * with a relay, a tunnel or a refusal. The handler only decides: it returns a ServerReply whose
 * steps the server then carries out on the connection. Plain requests go through Rewrite(),
 * CONNECT goes through Tunnel(), and both read the port with PortAfter().
 */
#include "support/forward_proxy.h"

#include <algorithm>

#include "net/http_message.h"

namespace tl::test {

namespace {

// The port after `prefix` at the start of `text`, 0 when there is none.
int PortAfter(std::string_view text, std::string_view prefix, std::string_view* rest = nullptr) {
  if (!text.starts_with(prefix)) return 0;
  text.remove_prefix(prefix.size());
  std::size_t digits = 0;
  int port = 0;
  // Six digits are enough to see that a port is too large and too few to overflow an int:
  // "1234567" stops at 123456 and is refused.
  while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9')
    port = port * 10 + (text[digits++] - '0');
  if (digits == 0 || port < 1 || port > 65535) return 0;
  if (rest) *rest = text.substr(digits);
  return port;
}

}  // namespace

ForwardProxy::ForwardProxy() {
  server_.SetHandler([this](const ReceivedRequest& request) {
    if (request.Method() == "CONNECT") return Tunnel(request);
    const Forward forward = Rewrite(request);
    if (forward.port == 0) return ServerReply::Raw("HTTP/1.0 502 Bad Gateway\r\n\r\n");
    ServerReply reply;
    reply.Relay(forward.port, forward.request);
    return reply;
  });
}

ServerReply ForwardProxy::Tunnel(const ReceivedRequest& request) const {
  if (refuse_tunnels_) return ServerReply::Raw("HTTP/1.0 403 Forbidden\r\n\r\n");
  if (!required_login_.empty() &&
      request.Header("Proxy-Authorization") != "Basic " + EncodeBase64(required_login_))
    return ServerReply::Raw("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
  const std::string target = request.Target();
  for (const auto& [prefix, host] :
       {std::pair{"127.0.0.1:", "127.0.0.1"}, std::pair{"localhost:", "127.0.0.1"},
        std::pair{"[::1]:", "::1"}}) {
    std::string_view rest;
    const int port = PortAfter(target, prefix, &rest);
    // Nothing may follow the port, so "localhost:80/x" opens no tunnel.
    if (port != 0 && rest.empty()) {
      ServerReply reply;
      reply.Tunnel(host, port, "HTTP/1.0 200 Connection established\r\n\r\n");
      return reply;
    }
  }
  return ServerReply::Raw("HTTP/1.0 502 Bad Gateway\r\n\r\n");
}

ForwardProxy::Forward ForwardProxy::Rewrite(const ReceivedRequest& request) {
  Forward forward;
  const std::string target = request.Target();
  std::string_view path;
  int port = 0;
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:"})
    if (port == 0) port = PortAfter(target, prefix, &path);
  if (port == 0) return forward;
  if (!path.empty() && path[0] != '/' && path[0] != '#') return forward;
  // "/a#b" becomes "/a"; without a '#' the path stays whole, and a lone "#b" becomes "/" below.
  path = path.substr(0, path.find('#'));
  if (path.empty()) path = "/";

  forward.port = port;
  forward.request.append(request.Method()).append(" ").append(path).append(" HTTP/1.0\r\n");
  for (const std::string& line : request.Lines()) forward.request.append(line).append("\r\n");
  forward.request.append("\r\n");
  return forward;
}

}  // namespace tl::test
