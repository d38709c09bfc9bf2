#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tl::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often waiting loops look at the stop flag.
constexpr milliseconds kTick(20);
constexpr milliseconds kRequestWait(5000);
constexpr milliseconds kDrainWait(2000);
constexpr std::size_t kMaxRequest = 64 * 1024;

enum class Outcome { kDone, kClientGone, kStopped };

// Waits until `socket` is ready for `events`; false on stop or deadline.
bool WaitFor(int socket, short events, const std::atomic<bool>& stopping,
             Clock::time_point deadline) {
  while (!stopping.load()) {
    if (Clock::now() >= deadline) return false;
    pollfd p{socket, events, 0};
    const int rc = poll(&p, 1, static_cast<int>(kTick.count()));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // let the next call report it
  }
  return false;
}

Outcome SendAll(int socket, std::string_view bytes, const std::atomic<bool>& stopping) {
  while (!bytes.empty()) {
    if (stopping.load()) return Outcome::kStopped;
    const ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      WaitFor(socket, POLLOUT, stopping, Clock::time_point::max());
    } else {
      return Outcome::kClientGone;
    }
  }
  return Outcome::kDone;
}

// Reads until the client closes, the deadline passes or the server stops,
// throwing the bytes away. kClientGone when the client closed.
Outcome DrainUntilClosed(int socket, const std::atomic<bool>& stopping,
                         Clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    if (!WaitFor(socket, POLLIN, stopping, deadline))
      return stopping.load() ? Outcome::kStopped : Outcome::kDone;
    const ssize_t n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      return Outcome::kClientGone;
  }
}

std::optional<ReceivedRequest> ReadRequest(int socket, const std::atomic<bool>& stopping) {
  const Clock::time_point deadline = Clock::now() + kRequestWait;
  std::string raw;
  char buffer[4096];
  while (raw.size() < kMaxRequest) {
    if (raw.find("\r\n\r\n") != std::string::npos || raw.find("\n\n") != std::string::npos) break;
    if (!WaitFor(socket, POLLIN, stopping, deadline)) break;
    const ssize_t n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      raw.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      break;
    }
  }
  if (raw.empty()) return std::nullopt;
  return ReceivedRequest{std::move(raw)};
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string WithoutLineEnd(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int ConnectLoopback(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    return -1;
  }
  return socket;
}

}  // namespace

// ---- ReceivedRequest ----

std::string ReceivedRequest::RequestLine() const {
  return WithoutLineEnd(raw.substr(0, raw.find('\n')));
}

std::string ReceivedRequest::Method() const {
  const std::string line = RequestLine();
  return line.substr(0, line.find(' '));
}

std::string ReceivedRequest::Target() const {
  const std::string line = RequestLine();
  const std::size_t first = line.find(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = line.rfind(' ');
  return last > first ? line.substr(first + 1, last - first - 1) : line.substr(first + 1);
}

std::vector<std::string> ReceivedRequest::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = raw.find('\n');
  while (start != std::string::npos) {
    const std::size_t end = raw.find('\n', start + 1);
    if (end == std::string::npos) break;
    std::string line = WithoutLineEnd(raw.substr(start + 1, end - start - 1));
    if (line.empty()) break;
    lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

std::optional<std::string> ReceivedRequest::Header(std::string_view name) const {
  const std::string wanted = Lower(name) + ":";
  for (const std::string& line : Lines()) {
    if (Lower(line.substr(0, wanted.size())) != wanted) continue;
    std::string value = line.substr(wanted.size());
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return std::nullopt;
}

// ---- ServerReply ----

ServerReply ServerReply::Raw(std::string bytes) {
  ServerReply reply;
  reply.Send(std::move(bytes));
  return reply;
}

ServerReply ServerReply::Page(std::string body, std::string content_type,
                              std::vector<std::string> extra_lines, std::string status_line) {
  std::string bytes = status_line + "\r\n";
  if (!content_type.empty()) bytes += "Content-Type: " + content_type + "\r\n";
  for (const std::string& line : extra_lines) bytes += line + "\r\n";
  bytes += "\r\n" + body;
  return Raw(std::move(bytes));
}

ServerReply& ServerReply::Send(std::string bytes) {
  steps_.push_back({Step::Kind::kSend, std::move(bytes)});
  return *this;
}

ServerReply& ServerReply::SendSlowly(std::string bytes, std::size_t piece, milliseconds gap) {
  if (piece == 0) piece = 1;
  for (std::size_t i = 0; i < bytes.size(); i += piece) {
    if (i > 0) Pause(gap);
    Send(bytes.substr(i, piece));
  }
  return *this;
}

ServerReply& ServerReply::Pause(milliseconds duration) {
  steps_.push_back({Step::Kind::kPause, {}, duration});
  return *this;
}

ServerReply& ServerReply::Hold() {
  steps_.push_back({Step::Kind::kHold});
  return *this;
}

ServerReply& ServerReply::Endless(std::string chunk) {
  if (chunk.empty()) chunk = "x";
  steps_.push_back({Step::Kind::kEndless, std::move(chunk)});
  return *this;
}

ServerReply& ServerReply::Reset() {
  resets_ = true;
  return *this;
}

ServerReply& ServerReply::WithoutReadingRequest() {
  reads_request_ = false;
  return *this;
}

ServerReply& ServerReply::Relay(int port, std::string request) {
  steps_.push_back({Step::Kind::kRelay, std::move(request), milliseconds(0), port});
  return *this;
}

// ---- HttpTestServer ----

HttpTestServer::HttpTestServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) throw std::runtime_error("test server: socket failed");
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

std::string HttpTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpTestServer::Enqueue(ServerReply reply) {
  std::lock_guard guard(mutex_);
  queue_.push_back(std::move(reply));
}

void HttpTestServer::Route(std::string method, std::string target, ServerReply reply) {
  std::lock_guard guard(mutex_);
  routes_.insert_or_assign({std::move(method), std::move(target)}, std::move(reply));
}

void HttpTestServer::SetHandler(Handler handler) {
  std::lock_guard guard(mutex_);
  handler_ = std::move(handler);
}

std::vector<ReceivedRequest> HttpTestServer::Requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

ReceivedRequest HttpTestServer::LastRequest() const {
  std::lock_guard guard(mutex_);
  return requests_.empty() ? ReceivedRequest{} : requests_.back();
}

bool HttpTestServer::WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

void HttpTestServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void HttpTestServer::AcceptLoop() {
  while (!stopping_.load()) {
    if (!WaitFor(listener_, POLLIN, stopping_, Clock::time_point::max())) break;
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) continue;
    ++connections_;
    std::lock_guard guard(mutex_);
    threads_.emplace_back([this, socket] { Serve(socket); });
  }
}

ServerReply HttpTestServer::Choose(const std::optional<ReceivedRequest>& request) {
  Handler handler;
  {
    std::lock_guard guard(mutex_);
    if (request) {
      for (const std::string& method : {request->Method(), std::string()}) {
        const auto route = routes_.find({method, request->Target()});
        if (route != routes_.end()) return route->second;
      }
    }
    handler = handler_;
  }
  if (handler && request) return handler(*request);
  return ServerReply::Raw("HTTP/1.0 404 Not Found\r\n\r\n");
}

void HttpTestServer::Serve(int socket) {
  std::optional<ServerReply> queued;
  {
    std::lock_guard guard(mutex_);
    if (!queue_.empty()) {
      queued = std::move(queue_.front());
      queue_.erase(queue_.begin());
    }
  }
  std::optional<ReceivedRequest> request;
  if (!queued || queued->reads_request()) {
    request = ReadRequest(socket, stopping_);
    if (request) {
      std::lock_guard guard(mutex_);
      requests_.push_back(*request);
    }
  }
  const ServerReply reply = queued ? std::move(*queued) : Choose(request);

  Outcome outcome = RunSteps(socket, reply) ? Outcome::kDone : Outcome::kClientGone;
  if (outcome == Outcome::kDone && !stopping_.load()) {
    if (reply.resets()) {
      const linger abort{1, 0};
      setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
      // Half-close and wait for the client to close, so nothing it sent is
      // left unread (which would turn our close into a reset).
      shutdown(socket, SHUT_WR);
      outcome = DrainUntilClosed(socket, stopping_, Clock::now() + kDrainWait);
    }
  }
  if (outcome == Outcome::kClientGone) ++closed_by_client_;
  close(socket);
  ++finished_;
}

// False when the client went away before the steps were done.
bool HttpTestServer::RunSteps(int socket, const ServerReply& reply) {
  using Kind = ServerReply::Step::Kind;
  for (const ServerReply::Step& step : reply.steps()) {
    Outcome outcome = Outcome::kDone;
    switch (step.kind) {
      case Kind::kSend:
        outcome = SendAll(socket, step.bytes, stopping_);
        break;
      case Kind::kPause: {
        const Clock::time_point end = Clock::now() + step.duration;
        while (!stopping_.load() && Clock::now() < end)
          std::this_thread::sleep_for(std::min<Clock::duration>(kTick, end - Clock::now()));
        break;
      }
      case Kind::kHold:
        outcome = DrainUntilClosed(socket, stopping_, Clock::time_point::max());
        break;
      case Kind::kEndless:
        while (outcome == Outcome::kDone) {
          outcome = SendAll(socket, step.bytes, stopping_);
          if (outcome == Outcome::kDone)
            endless_bytes_ += static_cast<long long>(step.bytes.size());
        }
        break;
      case Kind::kRelay: {
        const int origin = ConnectLoopback(step.port);
        if (origin < 0) {
          outcome = SendAll(socket, "HTTP/1.0 502 Bad Gateway\r\n\r\n", stopping_);
          break;
        }
        outcome = SendAll(origin, step.bytes, stopping_);
        char buffer[4096];
        while (outcome == Outcome::kDone &&
               WaitFor(origin, POLLIN, stopping_, Clock::time_point::max())) {
          const ssize_t n = recv(origin, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
          if (n <= 0) break;
          outcome =
              SendAll(socket, std::string_view(buffer, static_cast<std::size_t>(n)), stopping_);
        }
        close(origin);
        break;
      }
    }
    if (outcome == Outcome::kClientGone) return false;
    if (outcome == Outcome::kStopped) return true;
  }
  return true;
}

}  // namespace tl::test
