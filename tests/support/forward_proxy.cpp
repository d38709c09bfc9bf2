#include "support/forward_proxy.h"

#include <algorithm>

namespace tl::test {

ForwardProxy::ForwardProxy() {
  server_.SetHandler([](const ReceivedRequest& request) {
    const Forward forward = Rewrite(request);
    if (forward.port == 0) return ServerReply::Raw("HTTP/1.0 502 Bad Gateway\r\n\r\n");
    ServerReply reply;
    reply.Relay(forward.port, forward.request);
    return reply;
  });
}

ForwardProxy::Forward ForwardProxy::Rewrite(const ReceivedRequest& request) {
  Forward forward;
  const std::string target = request.Target();
  std::string rest;
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    const std::string p(prefix);
    if (target.compare(0, p.size(), p) == 0) rest = target.substr(p.size());
  }
  if (rest.empty()) return forward;
  std::size_t digits = 0;
  int port = 0;
  while (digits < rest.size() && digits < 6 && rest[digits] >= '0' && rest[digits] <= '9')
    port = port * 10 + (rest[digits++] - '0');
  if (digits == 0 || port < 1 || port > 65535) return forward;
  std::string_view path = std::string_view(rest).substr(digits);
  if (!path.empty() && path[0] != '/' && path[0] != '#') return forward;
  path = path.substr(0, path.find('#'));
  if (path.empty()) path = "/";

  forward.port = port;
  forward.request.append(request.Method()).append(" ").append(path).append(" HTTP/1.0\r\n");
  for (const std::string& line : request.Lines()) forward.request.append(line).append("\r\n");
  forward.request.append("\r\n");
  return forward;
}

}  // namespace tl::test
