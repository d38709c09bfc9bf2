// A small WebSocket client (RFC 6455) for a browser's endpoint on
// 127.0.0.1: text messages only, each frame masked as a client must; pings
// are answered, a close ends the conversation.
//
// Threads: one client belongs to one thread.
#pragma once

#include <optional>
#include <string>

#include "browser/loopback_connection.h"

namespace tl {

class WebSocketClient {
 public:
  // The connection after a successful opening handshake for `path`.
  static std::optional<WebSocketClient> Open(int port, const std::string& path,
                                             std::chrono::milliseconds timeout);

  bool SendText(const std::string& text);
  // The next text message; nullopt on a close, a time-out, a message past
  // the size limit or a broken frame.
  std::optional<std::string> ReceiveText();

 private:
  explicit WebSocketClient(LoopbackConnection connection) : connection_(std::move(connection)) {}
  bool SendFrame(unsigned opcode, const std::string& payload);

  LoopbackConnection connection_;
};

}  // namespace tl
