/*
 * Passes a one-line request to a server over a Unix-domain socket and brings text lines back. On
 * the server side Start binds the socket and launches the accept thread, where Serve takes in
 * peers of the same user and gives each a thread running Answer, which reads the request, calls
 * the handler and closes. SendControlRequest is the client side and returns after that close. The
 * field functions keep tabs and line ends inside a text apart from the framing. Stop undoes Start
 * and may be called at any time after it, also twice.
 */
#include "schedule/control_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tl {

namespace {

constexpr std::size_t kMaxRequest = 4096;
constexpr int kPeerTimeoutMs = 2000;
constexpr std::size_t kMaxConnections = 16;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too, so a path exactly as long as sun_path is already refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The request line, read with a time-out so a silent peer cannot hold a
// connection thread.
std::string ReadRequest(int fd) {
  // The request ends at LF, when the peer closes, after 2 s without a new byte, or at 4096 bytes.
  // Whatever was read by then is returned.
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

// A send may take only part of the text, so it repeats from the first unsent byte. MSG_NOSIGNAL
// turns a vanished peer into a false result instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string EscapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // The backslash is escaped as well, or a text holding a literal backslash and t would come
      // back as a tab.
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    // Any other escaped character stands for itself, which also covers the doubled backslash.
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += EscapeField(fields[i]);
  }
  return line;
}

// Splits before unescaping, since a raw tab can only be a separator. An empty line gives one empty
// field, so callers may read the first field without a check; a tab at the end gives an empty last
// field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', begin);
    fields.push_back(UnescapeField(line.substr(begin, tab - begin)));
    if (tab == std::string::npos) return fields;
    begin = tab + 1;
  }
}

ControlServer::~ControlServer() { Stop(); }

bool ControlServer::Start(const std::string& cache_dir, Handler handler, std::string* error) {
  Stop();
  // No separator is put between the two, so cache_dir must end with its own.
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
  // The handler has to be in place before the thread starts, because the first peer may already be
  // waiting.
  handler_ = std::move(handler);
  thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  return true;
}

void ControlServer::Stop() {
  // The accept thread goes first: it alone changes connections_ while it runs, so the list may be
  // cleared here only after the join. Clearing it then joins each connection's thread.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // Their handlers see the stop request and end.
  connections_.clear();
  if (listener_.valid()) {
    listener_.Reset();
    ::unlink(path_.c_str());
  }
}

void ControlServer::Serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Removing an entry joins its thread, which is short because Answer sets done as its last
    // step.
    connections_.remove_if([](const Connection& c) { return c.done.load(); });
    pollfd waiting{listener_.get(), POLLIN, 0};
    // Waking every 100 ms lets the loop notice a stop request and clear ended connections even
    // when nobody connects.
    if (::poll(&waiting, 1, 100) <= 0) continue;
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) continue;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const bool same_user =
        ::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
        credentials.uid == ::getuid();
    // A peer of another user, or one beyond 16 open connections, is dropped without an answer
    // line.
    if (!same_user || connections_.size() >= kMaxConnections) continue;
    // The entry is made before its thread, which keeps a reference to it; a list leaves that
    // reference valid while other entries come and go.
    Connection& connection = connections_.emplace_back();
    connection.thread = std::jthread(
        [this, peer = std::move(peer), &connection, stop](std::stop_token own) mutable {
          // Ends when the server stops or the connection is dropped.
          std::stop_source both;
          // With the server's token linked in, a stop reaches all handlers at once and not one by
          // one as the list is cleared.
          std::stop_callback on_server(stop, [&both] { both.request_stop(); });
          std::stop_callback on_own(own, [&both] { both.request_stop(); });
          Answer(std::move(peer), connection, both.get_token());
        });
  }
}

void ControlServer::Answer(UniqueFd peer, Connection& connection, std::stop_token stop) {
  const int fd = peer.get();
  // A peer that stops reading cannot hold the thread for ever.
  timeval send_timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  const std::string request = ReadRequest(fd);
  // The send function holds the bare descriptor, so the handler must not use it after returning.
  handler_(
      request, [fd](const std::string& line) { return SendAll(fd, line + "\n"); }, stop);
  peer.Reset();
  connection.done = true;
}

bool SendControlRequest(const std::string& cache_dir, const std::string& request,
                        const std::function<void(const std::string& line)>& on_line) {
  sockaddr_un address;
  if (!FillAddress(cache_dir + kControlSocketName, address)) return false;
  const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return false;
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return false;
  SendAll(socket.get(), request + "\n");
  // The monitor ends the answer by closing; an update may keep it open for
  // as long as the update runs.
  std::string line;
  // A line may be spread over several reads, so `line` lives across them: "EN" and then "D\t0\n"
  // give one call with the whole line.
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      on_line(line);
      line.clear();
    }
  }
  // True says only that the connection was made; how the request went is in the lines themselves.
  return true;
}

}  // namespace tl
