/*
 * Runs the socket loop: Listen claims the path, Run polls the listener and the open connections,
 * and Serve answers one frame of a ready connection through the Notifier. Listen must have
 * succeeded before Run, which keeps the listener as its first entry. Serve closes no descriptor
 * itself; on failure it shuts the connection down, and Run closes it when poll reports the
 * hang-up.
 */
#include "notifier_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "notify/notifier_protocol.h"

namespace donotify {

namespace {

constexpr std::size_t kMaxConnections = 16;
constexpr auto kFrameWait = std::chrono::seconds(5);

}  // namespace

NotifierServer::~NotifierServer() {
  // Still -1 when Listen gave up because another program answers, so that program's socket file is
  // left alone.
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(notifier_.options().socket.c_str());
  }
}

bool NotifierServer::Listen(std::string* error) {
  const std::string path = notifier_.options().socket.string();
  if (const int other = tl::ConnectNotifier(path); other >= 0) {
    ::close(other);
    *error = "another notification program answers at " + path;
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, since the closing zero byte must fit.
  if (path.size() >= sizeof address.sun_path) {
    *error = "the socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Nobody answered, so a socket file there is left from a program that died.
  ::unlink(path.c_str());
  // 0777 without 0177 is 0600, so the socket file has its narrow mode from the moment bind creates
  // it.
  const mode_t old_mask = ::umask(0177);
  const bool bound = listener_ >= 0 &&
                     ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(old_mask);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(listener_, 8) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void NotifierServer::Serve(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kFrameWait;
  auto frame = tl::ReceiveFrame(fd, deadline);
  if (!frame) {
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
  tl::Frame answer{tl::FrameKind::kRefused, ""};
  if (frame->kind == tl::FrameKind::kExecute) {
    if (notifier_.Execute(frame->payload)) answer.kind = tl::FrameKind::kDone;
  } else if (frame->kind == tl::FrameKind::kRequest) {
    if (auto data = notifier_.Request(frame->payload)) answer = {tl::FrameKind::kDone, *data};
  }
  if (!tl::SendFrame(fd, answer, std::chrono::steady_clock::now() + kFrameWait))
    ::shutdown(fd, SHUT_RDWR);
}

void NotifierServer::Run() {
  std::vector<pollfd> waiting{{listener_, POLLIN, 0}};
  while (!notifier_.terminate_requested()) {
    // A poll broken off by a signal leaves revents untouched; once cleared, they cannot make Serve
    // run on old events.
    for (auto& w : waiting) w.revents = 0;
    if (::poll(waiting.data(), waiting.size(), 1000) < 0 && errno != EINTR) break;
    for (std::size_t i = 1; i < waiting.size(); ++i) {
      if (waiting[i].revents & POLLIN) Serve(waiting[i].fd);
      if (waiting[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        ::close(waiting[i].fd);
        waiting[i].fd = -1;
      }
    }
    std::erase_if(waiting, [](const pollfd& w) { return w.fd < 0; });
    if (waiting[0].revents & POLLIN) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      // The list counts the listener too: 17 entries mean 16 connections, and the next one is
      // closed.
      if (tl::PeerUserId(peer) != notifier_.options().allowed_uid ||
          waiting.size() > kMaxConnections) {
        ::close(peer);
        continue;
      }
      waiting.push_back({peer, POLLIN, 0});
    }
  }
  for (std::size_t i = 1; i < waiting.size(); ++i) ::close(waiting[i].fd);
}

}  // namespace donotify
