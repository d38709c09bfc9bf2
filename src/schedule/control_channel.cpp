#include "schedule/control_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/doc.h"
#include "schedule/monitor.h"

namespace tl {

namespace {

constexpr std::size_t kMaxRequest = 256;
constexpr int kPeerTimeoutMs = 2000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// One line, read with a time-out so a silent peer cannot hold the server.
std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (line.size() < kMaxRequest) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, kPeerTimeoutMs) <= 0) break;
    if (::recv(fd, &c, 1, 0) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

void SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

ControlServer::~ControlServer() { Stop(); }

bool ControlServer::Start(const std::string& cache_dir, Handler handler, std::string* error) {
  Stop();
  path_ = cache_dir + kControlSocketName;
  sockaddr_un address;
  if (!FillAddress(path_, address)) {
    *error = "the path " + path_ + " is too long for a socket";
    return false;
  }
  listener_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.valid()) {
    *error = std::strerror(errno);
    return false;
  }
  // The caller holds the working directory's lock, so a socket file that is
  // there was left by a process that ended without removing it.
  ::unlink(path_.c_str());
  // Other users cannot connect; the peer check below covers the moment
  // between bind and chmod.
  const bool bound =
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::chmod(path_.c_str(), 0600) == 0;
  if (!bound || ::listen(listener_.get(), 4) != 0) {
    *error = std::strerror(errno);
    listener_.Reset();
    return false;
  }
  handler_ = std::move(handler);
  thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  return true;
}

void ControlServer::Stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  if (listener_.valid()) {
    listener_.Reset();
    ::unlink(path_.c_str());
  }
}

void ControlServer::Serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd waiting{listener_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) continue;
    const int peer = connection.get();
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const bool same_user =
        ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
        credentials.uid == ::getuid();
    if (same_user) SendAll(peer, handler_(ReadLine(peer)) + "\n");
  }
}

std::string AnswerControlRequest(Monitor& monitor, const std::string& request) {
  if (request == "STOP") {
    monitor.PostCommand([&monitor] {
      if (monitor.scheduler().CanStopAll()) monitor.scheduler().StopAll();
    });
    return "ok";
  }
  if (request.rfind("STOP ", 0) == 0) {
    const std::string id_text = request.substr(5);
    auto item = monitor.doc().FindItem(std::atoi(id_text.c_str()));
    if (!item || std::to_string(item->GetId()) != id_text)
      return "There is no item with the Id " + id_text + ".";
    const int id = item->GetId();
    monitor.PostCommand([&monitor, id] { monitor.scheduler().StopCurrent(id); });
    return "ok";
  }
  return "unknown request";
}

bool SendControlRequest(const std::string& cache_dir, const std::string& request,
                        std::string* reply) {
  sockaddr_un address;
  if (!FillAddress(cache_dir + kControlSocketName, address)) return false;
  const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return false;
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return false;
  SendAll(socket.get(), request + "\n");
  *reply = ReadLine(socket.get());
  return true;
}

}  // namespace tl
