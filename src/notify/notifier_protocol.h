// The conversation with the notification program "donotify": the command
// texts, the status classification and the framing of both over the local
// socket. Client and program share this file, so both sides speak the same
// bytes.
//
// A transaction is one frame each way. The client sends a kind byte ('E'
// execute a command text, 'R' request an item such as "STATUS"), a 4-byte
// big-endian length and the payload; the program answers '1' (done) or '0'
// (refused), a length and the payload (the requested data, or empty).
//
// Threads: pure functions and plain values; callable from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

inline constexpr char kNotifierService[] = "NOTIFIER";
inline constexpr char kNotifierTopic[] = "MESSAGE";
inline constexpr char kArgumentSeparator = '\x7F';
inline constexpr char kEmptyFieldPlaceholder = '\x86';
inline constexpr char kNotifyBook[] = "NOTIFY";
inline constexpr char kNotifyUser[] = "Marrowv";
inline constexpr char kMailKind[] = "S";
inline constexpr char kPageFlag[] = "N";
inline constexpr char kStatusItem[] = "STATUS";
inline constexpr std::size_t kStatusReplyBytes = 128;
inline constexpr std::size_t kMaxFramePayload = 64 * 1024;

// Per-transaction time-outs.
inline constexpr std::chrono::milliseconds kShortTransaction{5000};
inline constexpr std::chrono::milliseconds kLongTransaction{2000000};

enum class FrameKind : char { kExecute = 'E', kRequest = 'R', kDone = '1', kRefused = '0' };

struct Frame {
  FrameKind kind = FrameKind::kExecute;
  std::string payload;
};

// "[" name "(" args joined by 0x7F ")]".
std::string CommandText(std::string_view name, const std::vector<std::string>& args);

// The longest command text, in characters, that may be sent for `name`:
// SENDMAILMESSAGE 4,999; SENDMESSAGE, ADDUSERTOBOOK and TESTSCRIPT 319; all
// others 127.
std::size_t CommandTextLimit(std::string_view name);

// The status answer for a reply of the program: "Inactive - " + reply when
// the program is idle, otherwise "Busy - " + reply.
std::string ClassifyStatus(std::string_view reply);

// The frame as bytes on the wire.
std::string EncodeFrame(const Frame& frame);

// Socket helpers shared by client and program. Every wait ends at `deadline`.
using Deadline = std::chrono::steady_clock::time_point;
bool SendFrame(int fd, const Frame& frame, Deadline deadline);
std::optional<Frame> ReceiveFrame(int fd, Deadline deadline);

// The user id of the process at the other end of a connected local socket.
std::optional<std::uint32_t> PeerUserId(int fd);

// The socket the program of a working directory listens on:
// $XDG_RUNTIME_DIR/tidelantern-notifier-<hash of cache_dir>, else
// `cache_dir` + "notifier.sock".
std::string DefaultNotifierSocket(const std::string& cache_dir);

// Connects to the socket at `path`; -1 when nobody listens there or the
// listener belongs to another user.
int ConnectNotifier(const std::string& path);

}  // namespace tl
