// HttpConnection: the one TCP socket of one request, on POSIX sockets.
// Blocking with send and receive time-outs; the connection probe is the only
// non-blocking call. Closing happens in the destructor, so every path that
// returns from a request closes the socket.
//
// Threads: an HttpConnection lives on its caller's stack and is used by that
// thread only.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

// The peer's IPv4 address: a dotted address is used as it is; any other
// name is resolved by the system resolver after dropping everything up to
// and including its last "@", taking the first address. nullopt when the
// name cannot be resolved.
std::optional<in_addr> ResolvePeer(std::string_view name);

// The probe: peeks one byte without waiting. Only "not connected" counts as
// lost; no data, end of stream and other errors count as connected (the
// following receive reports them).
bool ProbeConnected(int socket);

class HttpConnection {
 public:
  HttpConnection(int send_timeout_ms, int receive_timeout_ms)
      : sendTimeout(send_timeout_ms), receiveTimeout(receive_timeout_ms) {}
  ~HttpConnection() { Close(); }
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Creates the socket, applies both time-outs and connects. False when the
  // socket cannot be created or the connect fails (also for a port outside
  // 1..65535).
  bool Connect(in_addr address, std::int32_t remote_port);

  bool Probe() const { return ProbeConnected(socket); }

  // Sends all of `bytes`; false when a send reports an error.
  bool SendAll(std::string_view bytes);

  // One receive of up to `size` bytes: the count, 0 when the peer closed,
  // -1 on an error or when the receive time-out passed.
  long Receive(char* buffer, std::size_t size);

  void Close();

  std::int32_t port = 0;
  std::string address;  // dotted form
  int socket = -1;
  sockaddr_in peer{};
  std::int32_t sendTimeout;
  std::int32_t receiveTimeout;
};

}  // namespace tl
