/*
 * Carries one request's bytes over a blocking IPv4 TCP socket. ResolvePeer turns a name into the
 * address Connect takes; Connect opens the socket with both time-outs set, then SendAll and
 * Receive move the data, and Probe can test the connection in between. The socket number is the
 * state they share: -1 means closed, and Connect begins with Close, so a second Connect drops the
 * first connection.
 */
#include "net/http_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "net/http_message.h"

namespace tl {

namespace {

timeval ToTimeval(std::int32_t ms) {
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  // 1500 ms becomes 1 s and 500000 us.
  tv.tv_usec = (ms % 1000) * 1000;
  // A zero time-out would mean "wait for ever"; the smallest real wait stands in.
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
  return tv;
}

}  // namespace

std::optional<in_addr> ResolvePeer(std::string_view name) {
  in_addr address{};
  const std::string whole(name);
  if (inet_pton(AF_INET, whole.c_str(), &address) == 1) return address;
  const std::string host(ResolvableName(name));
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  // The AF_INET hint makes this cast valid; the address is copied out before freeaddrinfo releases
  // the list.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return address;
}

bool ProbeConnected(int socket) {
  char byte;
  // MSG_DONTWAIT makes this one call non-blocking without touching the
  // socket's own mode, which stays blocking for the transfer.
  const ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return !(n < 0 && (errno == ENOTCONN || errno == EBADF));
}

bool HttpConnection::Connect(in_addr remote_address, std::int32_t remote_port) {
  Close();
  port = remote_port;
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &remote_address, dotted, sizeof dotted);
  address = dotted;
  if (remote_port < 1 || remote_port > 65535) return false;

  socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  // Set before connect, because on Linux the send time-out also bounds the connect itself.
  const timeval send_tv = ToTimeval(sendTimeout);
  const timeval receive_tv = ToTimeval(receiveTimeout);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_tv, sizeof send_tv);
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &receive_tv, sizeof receive_tv);

  peer = {};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(remote_port));
  peer.sin_addr = remote_address;
  int rc;
  do {
    rc = connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    Close();
    return false;
  }
  return true;
}

bool HttpConnection::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone must give an error, not SIGPIPE.
    const ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // send may take only part of the data; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long HttpConnection::Receive(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = recv(socket, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

void HttpConnection::Close() {
  if (socket >= 0) {
    ::close(socket);
    // Makes a repeated Close harmless: the destructor calls it again, and by then the number may
    // belong to another descriptor.
    socket = -1;
  }
}

}  // namespace tl
