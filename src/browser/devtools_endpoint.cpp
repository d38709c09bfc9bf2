#include "browser/devtools_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

namespace tl {

namespace {

// An answer of the endpoint is a few kilobytes; a page list with hundreds
// of tabs stays far below this.
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool SetTimeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The body once the head and Content-Length bytes (or the end) are read.
std::optional<std::string> ReadAnswer(int fd) {
  std::string answer;
  char buffer[8192];
  std::size_t body_start = std::string::npos;
  std::optional<std::size_t> length;
  for (;;) {
    if (body_start != std::string::npos && length && answer.size() >= body_start + *length) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;  // time-out or a broken connection
    if (n == 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    if (answer.size() > kMaxAnswerBytes) return std::nullopt;
    if (body_start == std::string::npos) {
      const std::size_t end = answer.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      body_start = end + 4;
      std::string head = answer.substr(0, end);
      for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (const std::size_t at = head.find("\ncontent-length:"); at != std::string::npos)
        length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
    }
  }
  if (body_start == std::string::npos) return std::nullopt;
  const std::size_t space = answer.find(' ');
  if (space == std::string::npos || answer.compare(space + 1, 3, "200") != 0) return std::nullopt;
  std::string body = answer.substr(body_start);
  if (length && body.size() > *length) body.resize(*length);
  return body;
}

std::optional<BrowserPage> PageFrom(const nlohmann::json& entry) {
  if (!entry.is_object() || entry.value("type", "") != "page") return std::nullopt;
  BrowserPage page;
  page.id = entry.value("id", "");
  page.url = entry.value("url", "");
  page.title = entry.value("title", "");
  return page;
}

nlohmann::json ParseJson(const std::optional<std::string>& body) {
  if (!body) return nullptr;
  return nlohmann::json::parse(*body, nullptr, false);  // discarded on error
}

}  // namespace

std::optional<std::string> DevToolsEndpoint::Request(const char* method,
                                                     const std::string& target) const {
  if (port_ <= 0 || port_ > 65535) return std::nullopt;
  Socket socket;
  if (socket.fd() < 0 || !SetTimeouts(socket.fd(), timeout_)) return std::nullopt;
  const sockaddr_in address = Loopback(port_);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::nullopt;
  const std::string request = std::string(method) + " " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nConnection: close\r\n\r\n";
  if (!SendAll(socket.fd(), request)) return std::nullopt;
  return ReadAnswer(socket.fd());
}

bool DevToolsEndpoint::Answers() const {
  const nlohmann::json version = ParseJson(Request("GET", "/json/version"));
  return version.is_object();
}

std::optional<BrowserPage> DevToolsEndpoint::CurrentPage() const {
  const nlohmann::json list = ParseJson(Request("GET", "/json/list"));
  if (!list.is_array()) return std::nullopt;
  for (const nlohmann::json& entry : list)
    if (auto page = PageFrom(entry)) return page;
  return std::nullopt;
}

std::optional<BrowserPage> DevToolsEndpoint::OpenPage(const std::string& url) const {
  // Recent versions want PUT for a new page.
  return PageFrom(ParseJson(Request("PUT", "/json/new?" + EncodeForQuery(url))));
}

bool DevToolsEndpoint::ActivatePage(const std::string& id) const {
  return Request("GET", "/json/activate/" + EncodeForQuery(id)).has_value();
}

int FreeLoopbackPort() {
  Socket socket;
  if (socket.fd() < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return 0;
  return ntohs(address.sin_port);
}

std::string EncodeForQuery(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : url) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

}  // namespace tl
