// One TCP connection to a browser's remote-control endpoint on 127.0.0.1,
// with send and receive time-outs, closed with the object.
//
// Threads: blocking calls; one connection belongs to one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace tl {

class LoopbackConnection {
 public:
  // nullopt when nothing listens on `port` or the socket cannot be made.
  static std::optional<LoopbackConnection> Open(int port, std::chrono::milliseconds timeout);

  LoopbackConnection(LoopbackConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LoopbackConnection& operator=(LoopbackConnection&&) = delete;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  bool SendAll(std::string_view bytes);
  // Up to `size` bytes; 0 at the end, -1 on a time-out or a broken
  // connection.
  ssize_t Receive(char* buffer, std::size_t size);
  // Exactly `size` bytes, or false.
  bool ReceiveExactly(char* buffer, std::size_t size);

 private:
  explicit LoopbackConnection(int fd) : fd_(fd) {}
  int fd_;
};

// A free TCP port on 127.0.0.1 for a new endpoint, or 0.
int FreeLoopbackPort();

}  // namespace tl
