/*
 * Carries text messages to and from a WebSocket server on 127.0.0.1. Open sends the HTTP upgrade
 * request and yields a client only after a 101 answer; from then on the connection carries frames.
 * SendText wraps its text in one masked frame, while ReceiveText joins fragments into one message
 * and answers pings on the way. After a false or nullopt the stream may stand in mid-frame, so the
 * client must be dropped.
 */
#include "browser/websocket_client.h"

#include <sodium.h>

#include "net/http_message.h"

namespace tl {

namespace {

constexpr unsigned kContinuation = 0x0;
constexpr unsigned kText = 0x1;
constexpr unsigned kClose = 0x8;
constexpr unsigned kPing = 0x9;
constexpr unsigned kPong = 0xA;
// A page tree of a browser with many tabs stays far below this.
constexpr std::size_t kMaxMessageBytes = 8 * 1024 * 1024;

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

std::optional<WebSocketClient> WebSocketClient::Open(int port, const std::string& path,
                                                     std::chrono::milliseconds timeout) {
  auto connection = LoopbackConnection::Open(port, timeout);
  if (!connection) return std::nullopt;
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: " +
      EncodeBase64(RandomBytes(16)) + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!connection->SendAll(request)) return std::nullopt;
  // The answer's head, read byte by byte so that no frame is taken along.
  std::string head;
  char c = 0;
  while (head.size() < 8192 && !head.ends_with("\r\n\r\n")) {
    if (!connection->ReceiveExactly(&c, 1)) return std::nullopt;
    head += c;
  }
  if (!head.starts_with("HTTP/1.1 101")) return std::nullopt;
  return WebSocketClient(std::move(*connection));
}

bool WebSocketClient::SendFrame(unsigned opcode, const std::string& payload) {
  std::string frame;
  // 0x80 marks a final frame, so text goes out as 0x81 and is never split here.
  frame += static_cast<char>(0x80 | opcode);
  const std::size_t size = payload.size();
  // Sizes up to 125 fit the second byte; 126 there announces two length bytes and 127 eight, high
  // byte first. A payload of 300 bytes gives 0xFE, 0x01, 0x2C.
  if (size < 126) {
    frame += static_cast<char>(0x80 | size);
  } else if (size <= 0xFFFF) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(size >> 8);
    frame += static_cast<char>(size & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    // The size is widened to 64 bits because shifting a narrower type by 56 would be undefined.
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF);
  }
  const std::string mask = RandomBytes(4);
  frame += mask;
  // The server restores the payload by the same XOR with these four bytes.
  for (std::size_t i = 0; i < size; ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return connection_.SendAll(frame);
}

bool WebSocketClient::SendText(const std::string& text) { return SendFrame(kText, text); }

std::optional<std::string> WebSocketClient::ReceiveText() {
  std::string message;
  for (;;) {
    unsigned char head[2];
    if (!connection_.ReceiveExactly(reinterpret_cast<char*>(head), 2)) return std::nullopt;
    const bool final = head[0] & 0x80;
    const unsigned opcode = head[0] & 0x0F;
    std::uint64_t size = head[1] & 0x7F;
    if (size >= 126) {
      unsigned char extended[8];
      const std::size_t count = size == 126 ? 2 : 8;
      if (!connection_.ReceiveExactly(reinterpret_cast<char*>(extended), count))
        return std::nullopt;
      size = 0;
      for (std::size_t i = 0; i < count; ++i) size = size << 8 | extended[i];
    }
    // A server never masks; a masked frame is broken.
    if ((head[1] & 0x80) || size > kMaxMessageBytes - message.size()) return std::nullopt;
    // Allocated only after the size check above. Its subtraction cannot wrap, as message never
    // grows past kMaxMessageBytes.
    std::string payload(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !connection_.ReceiveExactly(payload.data(), payload.size()))
      return std::nullopt;
    switch (opcode) {
      case kText:
      case kContinuation:
        message += payload;
        if (final) return message;
        break;
      case kPing:
        // A ping may arrive between two fragments, so message is kept; the pong returns the ping's
        // payload.
        if (!SendFrame(kPong, payload)) return std::nullopt;
        break;
      case kPong:
        break;
      case kClose:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace tl
