#include "net/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

namespace tl {

namespace {

using std::chrono::milliseconds;

// The time left until `end`, rounded up to whole milliseconds so a wait
// never spins on a remainder below one.
milliseconds Left(SteadyClock::time_point end, SteadyClock::time_point now) {
  return std::chrono::ceil<milliseconds>(end - now);
}

timeval ToTimeval(std::int32_t ms) {
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  // A zero time-out would mean "wait for ever"; the smallest real wait stands in.
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
  return tv;
}

void SetPort(sockaddr_storage& address, std::uint16_t port) {
  if (address.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
  else
    reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
}

std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
              sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  return text;
}

// The socket was made with no status flag but O_NONBLOCK: clearing them all
// leaves it blocking without asking for them first.
bool MakeBlocking(int socket) { return fcntl(socket, F_SETFL, 0) == 0; }

}  // namespace

bool ProbeConnected(int socket) {
  char byte;
  // MSG_DONTWAIT makes this one call non-blocking without touching the
  // socket's own mode, which stays blocking for the transfer.
  const ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return !(n < 0 && (errno == ENOTCONN || errno == EBADF));
}

bool HttpConnection::Connect(const std::vector<PeerAddress>& addresses, std::int32_t remote_port) {
  Close();
  last_wait_ = WaitEnd::kReady;
  port = remote_port;
  if (remote_port < 1 || remote_port > 65535) return false;
  const SteadyClock::time_point deadline =
      SteadyClock::now() + milliseconds(std::max(sendTimeout, 1));
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    if (left <= milliseconds(0)) break;
    const auto share = left / static_cast<long>(addresses.size() - i);
    if (ConnectOne(addresses[i], std::max(share, milliseconds(1)))) return true;
    if (last_wait_ == WaitEnd::kStopped || last_wait_ == WaitEnd::kDeadline) return false;
  }
  return false;
}

std::vector<PeerAddress> HttpConnection::Resolve(std::string_view name, const NameLookup& lookup) {
  last_wait_ = WaitEnd::kReady;
  return ResolvePeer(name, lookup, [this](int ready) {
    pollfd p{ready, POLLIN, 0};
    last_wait_ = Wait(&p, SteadyClock::time_point::max());
    return last_wait_ == WaitEnd::kReady;
  });
}

bool HttpConnection::ConnectOne(const PeerAddress& candidate, milliseconds budget) {
  Close();
  peer = candidate.address;
  SetPort(peer, static_cast<std::uint16_t>(port));
  address = AddressText(peer);

  // Made non-blocking and connected so: the attempt keeps to its share of
  // the time-out and the next address gets its turn.
  socket.Reset(::socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = socket.get();
  if (fd < 0) return false;
  const timeval send_tv = ToTimeval(sendTimeout);
  const timeval receive_tv = ToTimeval(receiveTimeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_tv, sizeof send_tv);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive_tv, sizeof receive_tv);

  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), candidate.length) == 0;
  if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
    pollfd p{fd, POLLOUT, 0};
    last_wait_ = Wait(&p, SteadyClock::now() + budget);
    int error = 0;
    socklen_t length = sizeof error;
    connected = last_wait_ == WaitEnd::kReady &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected || !MakeBlocking(fd)) {
    Close();
    return false;
  }
  return true;
}

bool HttpConnection::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone must give an error, not SIGPIPE.
    const ssize_t n = send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long HttpConnection::Receive(char* buffer, std::size_t size) {
  // The time-out counts for the whole wait, however many steps it takes.
  const SteadyClock::time_point end =
      SteadyClock::now() + milliseconds(std::max(receiveTimeout, 1));
  for (;;) {
    pollfd p{socket.get(), POLLIN, 0};
    last_wait_ = Wait(&p, end);
    if (last_wait_ != WaitEnd::kReady) return -1;
    const ssize_t n = recv(socket.get(), buffer, size, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

long HttpConnection::ProbeAndReceive(char* buffer, std::size_t size) {
  if (StopRequested()) {
    last_wait_ = WaitEnd::kStopped;
    return -1;
  }
  if (SteadyClock::now() >= deadline_) {
    last_wait_ = WaitEnd::kDeadline;
    return -1;
  }
  for (;;) {
    const ssize_t n = recv(socket.get(), buffer, size, MSG_DONTWAIT);
    if (n >= 0) {
      last_wait_ = WaitEnd::kReady;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    // The probe's lost connection: the receive loop ends as if the peer had
    // closed.
    if (errno == ENOTCONN || errno == EBADF) return 0;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Receive(buffer, size);
    last_wait_ = WaitEnd::kReady;  // the error the probe would have passed on
    return -1;
  }
}

WaitEnd HttpConnection::Pause(milliseconds duration) {
  // The pause is our own: the deadline bounds the peer, so it moves on by
  // the time paused.
  const SteadyClock::time_point deadline = deadline_;
  const SteadyClock::time_point start = SteadyClock::now();
  deadline_ = SteadyClock::time_point::max();
  last_wait_ = Wait(nullptr, start + duration);
  deadline_ = deadline;
  if (deadline_ != SteadyClock::time_point::max()) deadline_ += SteadyClock::now() - start;
  if (last_wait_ == WaitEnd::kTimedOut) last_wait_ = WaitEnd::kReady;
  return last_wait_;
}

WaitEnd HttpConnection::Wait(pollfd* socket_events, SteadyClock::time_point end) const {
  for (;;) {
    if (StopRequested()) return WaitEnd::kStopped;
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= deadline_) return WaitEnd::kDeadline;
    if (now >= end) return WaitEnd::kTimedOut;
    const milliseconds step = std::min({kStopCheckStep, Left(end, now), Left(deadline_, now)});
    const int rc = poll(socket_events, socket_events ? 1 : 0, static_cast<int>(step.count()));
    // An error of the socket itself is for the following call to report.
    if (rc > 0 || (rc < 0 && errno != EINTR && socket_events)) return WaitEnd::kReady;
  }
}

}  // namespace tl
