/*
 * Builds command texts, sorts status replies into idle and busy, and carries frames over a local
 * stream socket. ConnectNotifier opens the connection after checking who listens; SendFrame then
 * writes one encoded frame and ReceiveFrame reads one back, both moving bytes piece by piece. The
 * pieces of a transfer share one fixed deadline, so slow progress does not prolong it. A failed
 * transfer may stop in mid-frame, after which the stream is no longer at a frame boundary.
 */
#include "notify/notifier_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tl {

namespace {

constexpr std::size_t kFrameHeader = 5;

// Clamped so that a passed deadline gives 0, which makes poll look once without waiting, rather
// than a negative value, which would make it wait for ever.
int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000000000));
}

// The time left is worked out again after each interrupting signal, so signals cannot stretch the
// wait. An error or hang-up also counts as ready; the recv or send that follows then reports it.
bool WaitFor(int fd, short events, Deadline deadline) {
  while (true) {
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool ReadExactly(int fd, char* data, std::size_t size, Deadline deadline) {
  std::size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, data + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool IsFrameKind(char c) { return c == 'E' || c == 'R' || c == '1' || c == '0'; }

}  // namespace

std::string CommandText(std::string_view name, const std::vector<std::string>& args) {
  std::string text = "[";
  text += name;
  text += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += kArgumentSeparator;
    text += args[i];
  }
  text += ")]";
  return text;
}

std::size_t CommandTextLimit(std::string_view name) {
  if (name == "SENDMAILMESSAGE") return 4999;
  if (name == "SENDMESSAGE" || name == "ADDUSERTOBOOK" || name == "TESTSCRIPT") return 319;
  return 127;
}

// Matching is done on a lower-case copy while the answer keeps the reply's own spelling: "Mail
// sent" gives "Inactive - Mail sent", and an empty reply gives "Busy - ".
std::string ClassifyStatus(std::string_view reply) {
  std::string lower(reply);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::string_view kIdleStarts[] = {"mail sent", "page sent", "script finished",
                                                     "scheduler looking for pages to sent",
                                                     "could not"};
  const bool idle = std::any_of(std::begin(kIdleStarts), std::end(kIdleStarts),
                                [&](std::string_view start) { return lower.starts_with(start); }) ||
                    lower.find("failed") != std::string::npos;
  return (idle ? "Inactive - " : "Busy - ") + std::string(reply);
}

std::string EncodeFrame(const Frame& frame) {
  const auto size = static_cast<std::uint32_t>(frame.payload.size());
  std::string bytes;
  bytes.reserve(kFrameHeader + frame.payload.size());
  bytes += static_cast<char>(frame.kind);
  // A payload of 300 bytes, 0x12C, gives the length bytes 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((size >> shift) & 0xFF);
  bytes += frame.payload;
  return bytes;
}

bool SendFrame(int fd, const Frame& frame, Deadline deadline) {
  if (frame.payload.size() > kMaxFramePayload) return false;
  const std::string bytes = EncodeFrame(frame);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<Frame> ReceiveFrame(int fd, Deadline deadline) {
  char header[kFrameHeader];
  if (!ReadExactly(fd, header, kFrameHeader, deadline) || !IsFrameKind(header[0]))
    return std::nullopt;
  std::uint32_t size = 0;
  // Without the unsigned cast, a byte such as 0x80 could sign-extend and overwrite the higher
  // bytes already collected.
  for (int i = 1; i < 5; ++i) size = (size << 8) | static_cast<unsigned char>(header[i]);
  // Tested before the payload is allocated, so a received length cannot claim more than
  // kMaxFramePayload.
  if (size > kMaxFramePayload) return std::nullopt;
  Frame frame{static_cast<FrameKind>(header[0]), std::string(size, '\0')};
  if (!ReadExactly(fd, frame.payload.data(), size, deadline)) return std::nullopt;
  return frame;
}

std::optional<std::uint32_t> PeerUserId(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

std::string DefaultNotifierSocket(const std::string& cache_dir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    // One program per working directory: its address book and its login
    // belong to that directory's settings. FNV-1a, so the name stays the
    // same from one build to the next.
    std::uint64_t hash = 14695981039346656037ull;
    // The string is hashed as spelled, so both sides must pass the same cache_dir, down to a
    // trailing slash.
    for (unsigned char c : cache_dir) hash = (hash ^ c) * 1099511628211ull;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
    std::string dir = runtime;
    if (dir.back() != '/') dir += '/';
    return dir + "tidelantern-notifier-" + suffix;
  }
  return cache_dir + "notifier.sock";
}

int ConnectNotifier(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, since the terminating null needs a byte.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // An unknown peer id is an empty optional, which differs from every user id and so is refused as
  // well. On success the caller owns the descriptor.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      PeerUserId(fd) != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace tl
