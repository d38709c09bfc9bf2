/*
 * Plays the server end of the notifier protocol on a Unix socket. The acceptor thread hands each
 * connection to a thread running Serve(), which reads a frame, looks up the test's rules and sends
 * one answer. Rules and recorded commands are shared under mutex_, while the stop flag and the
 * request count are atomic. Loops wait in short steps so that they notice the flag soon after the
 * destructor sets it.
 */
#include "support/fake_notifier.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "notify/notifier_protocol.h"

namespace tl::test {

FakeNotifier::FakeNotifier(std::filesystem::path socket) : socket_(std::move(socket)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; with the zeroed struct this keeps the path
  // terminated.
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(socket_.c_str());
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 8);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard guard(mutex_);
      threads_.emplace_back([this, fd] { Serve(fd); });
    }
  });
}

FakeNotifier::~FakeNotifier() {
  stopping_ = true;
  // The acceptor must end first: it is what adds to threads_, so afterwards the list can be walked
  // without the lock.
  acceptor_.join();
  for (auto& thread : threads_) thread.join();
  ::close(listener_);
  ::unlink(socket_.c_str());
}

void FakeNotifier::SetStatus(std::string status) {
  std::lock_guard guard(mutex_);
  status_ = std::move(status);
}

void FakeNotifier::Refuse(std::string prefix) {
  std::lock_guard guard(mutex_);
  refused_.push_back(std::move(prefix));
}

void FakeNotifier::Delay(std::string prefix, std::chrono::milliseconds delay) {
  std::lock_guard guard(mutex_);
  delayed_.emplace_back(std::move(prefix), delay);
}

std::vector<std::string> FakeNotifier::Commands() const {
  std::lock_guard guard(mutex_);
  return commands_;
}

void FakeNotifier::ClearCommands() {
  std::lock_guard guard(mutex_);
  commands_.clear();
}

void FakeNotifier::Serve(int fd) {
  while (!stopping_) {
    auto frame =
        ReceiveFrame(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    // No frame means a quiet client or a closed one. A hang-up or a peek that returns 0 bytes ends
    // the connection; otherwise the wait goes on.
    if (!frame) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLHUP | POLLERR))) break;
      char probe;
      if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) break;
      continue;
    }
    Frame answer{FrameKind::kDone, ""};
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard guard(mutex_);
      // When several prefixes match, the delay added last wins.
      for (const auto& [prefix, wait] : delayed_)
        if (frame->payload.starts_with(prefix)) delay = wait;
      if (frame->kind == FrameKind::kRequest) {
        ++status_requests_;
        answer.payload = status_;
      } else {
        if (!frame->payload.starts_with("[SETDIALOGPOS(")) commands_.push_back(frame->payload);
        for (const auto& prefix : refused_)
          if (frame->payload.starts_with(prefix)) answer.kind = FrameKind::kRefused;
      }
    }
    // Sleeps after the lock is released, so a delayed answer does not hold up other connections or
    // the test.
    std::this_thread::sleep_for(delay);
    SendFrame(fd, answer, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  }
  ::close(fd);
}

}  // namespace tl::test
