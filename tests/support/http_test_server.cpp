/*
 * Serves scripted answers on a loopback port, over plain TCP or TLS, so that tests can see how a
 * client copes with slow, cut, endless or relayed replies. AcceptLoop() starts a thread per
 * connection; Serve() does the handshake, picks a reply, and has RunSteps() carry out its steps in
 * order. A reply comes from the queue first, then from the routes, then from the handler. Queue,
 * routes, requests and threads are shared under mutex_. Every long wait polls in short ticks, so
 * Stop() can set one flag and then join all threads.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "support/test_certificates.h"

namespace tl::test {

// One connection's byte stream: the socket itself, or TLS over it. Reads
// and writes never block; they answer like recv and send with MSG_DONTWAIT.
class ServerStream {
 public:
  // Takes over `ssl`, which is null for a plain connection, but not the socket: whoever opened
  // that closes it.
  ServerStream(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) {}
  ~ServerStream() { SSL_free(ssl_); }
  ServerStream(const ServerStream&) = delete;
  ServerStream& operator=(const ServerStream&) = delete;

  int socket() const { return socket_; }
  // Bytes OpenSSL has already decrypted are no longer in the socket, so poll() would not report
  // them.
  bool pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

  ssize_t Read(char* buffer, std::size_t size) {
    // The flag is needed although accepted sockets are non-blocking: those from ConnectLoopback()
    // are not.
    if (!ssl_) return recv(socket_, buffer, size, MSG_DONTWAIT);
    const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
    return n > 0 ? n : Failed(n);
  }
  ssize_t Write(std::string_view bytes) {
    if (!ssl_) return send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    return n > 0 ? n : Failed(n);
  }
  // The close notification of an orderly end.
  void Finish() {
    // SSL_shutdown must not be called before the handshake is complete. It is called once, without
    // waiting for the client's own notification.
    if (ssl_ && SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
  }

 private:
  // A TLS failure as recv or send would report it.
  ssize_t Failed(int n) {
    // The error is fetched before the queue is cleared, because SSL_get_error looks at that queue.
    // Clearing it afterwards keeps an old entry from being taken for the result of this thread's
    // next TLS call.
    const int error = SSL_get_error(ssl_, n);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      errno = EAGAIN;
      return -1;
    }
    // The peer's close notification reads as 0, just as recv reports an orderly end.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    errno = ECONNRESET;
    return -1;
  }

  int socket_;
  SSL* ssl_;
};

namespace {

using Stream = ServerStream;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often waiting loops look at the stop flag.
constexpr milliseconds kTick(20);
// Bounds the TLS handshake and the reading of the request separately; each starts its own
// deadline.
constexpr milliseconds kRequestWait(5000);
// How long a finished reply waits for the client to close before the server closes anyway.
constexpr milliseconds kDrainWait(2000);
// Checked before each read, so the stored text can pass it by up to one buffer less a byte.
constexpr std::size_t kMaxRequest = 64 * 1024;

// How a step ended. From DrainUntilClosed(), kDone means that the deadline passed with the client
// still connected.
enum class Outcome { kDone, kClientGone, kStopped };

// Waits until `socket` is ready for `events`; false on stop or deadline.
bool WaitFor(int socket, short events, const std::atomic<bool>& stopping,
             Clock::time_point deadline) {
  while (!stopping.load()) {
    if (Clock::now() >= deadline) return false;
    pollfd p{socket, events, 0};
    const int rc = poll(&p, 1, static_cast<int>(kTick.count()));
    // A hang-up or socket error also counts as ready; the read or write that follows finds out
    // which it was.
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // let the next call report it
  }
  return false;
}

// The same for a stream, whose TLS layer may hold data already read.
bool WaitFor(Stream& stream, short events, const std::atomic<bool>& stopping,
             Clock::time_point deadline) {
  // Without this look at the TLS layer, a request already decrypted could sit there until the
  // deadline.
  if ((events & POLLIN) && stream.pending()) return true;
  return WaitFor(stream.socket(), events, stopping, deadline);
}

Outcome SendAll(Stream& stream, std::string_view bytes, const std::atomic<bool>& stopping) {
  while (!bytes.empty()) {
    if (stopping.load()) return Outcome::kStopped;
    // On a retry `bytes` is unchanged, so SSL_write gets the same buffer and length again, as it
    // requires after an incomplete write.
    const ssize_t n = stream.Write(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // A TLS write may wait for the peer too; a short poll covers both.
      WaitFor(stream.socket(), POLLOUT | POLLIN, stopping, Clock::now() + kTick);
    } else {
      return Outcome::kClientGone;
    }
  }
  return Outcome::kDone;
}

// Reads until the client closes, the deadline passes or the server stops,
// throwing the bytes away. kClientGone when the client closed.
Outcome DrainUntilClosed(Stream& stream, const std::atomic<bool>& stopping,
                         Clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    // The wait fails for two reasons, and the flag tells them apart.
    if (!WaitFor(stream, POLLIN, stopping, deadline))
      return stopping.load() ? Outcome::kStopped : Outcome::kDone;
    const ssize_t n = stream.Read(buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      return Outcome::kClientGone;
  }
}

std::optional<ReceivedRequest> ReadRequest(Stream& stream, const std::atomic<bool>& stopping) {
  const Clock::time_point deadline = Clock::now() + kRequestWait;
  std::string raw;
  char buffer[4096];
  while (raw.size() < kMaxRequest) {
    // Ends at the first blank line, with either kind of line end. A body is not waited for; what
    // arrived together with the headers stays in the text.
    if (raw.find("\r\n\r\n") != std::string::npos || raw.find("\n\n") != std::string::npos) break;
    if (!WaitFor(stream, POLLIN, stopping, deadline)) break;
    const ssize_t n = stream.Read(buffer, sizeof buffer);
    if (n > 0) {
      raw.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      break;
    }
  }
  // An incomplete request, cut off by the deadline or by the client, is still returned. Only a
  // connection that sent nothing gives no request.
  if (raw.empty()) return std::nullopt;
  return ReceivedRequest{std::move(raw)};
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string WithoutLineEnd(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A loopback address, "127.0.0.1" or "::1", at `port`.
sockaddr_storage LoopbackAddress(bool ipv6, int port, socklen_t& length) {
  // sockaddr_storage has room for either family; `length` tells bind and connect how much of it is
  // used.
  sockaddr_storage storage{};
  if (ipv6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(storage);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    a.sin6_addr = in6addr_loopback;
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(storage);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof a;
  }
  return storage;
}

int ConnectLoopback(int port, bool ipv6 = false) {
  const int socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  socklen_t length = 0;
  const sockaddr_storage address = LoopbackAddress(ipv6, port, length);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(socket);
    return -1;
  }
  return socket;
}

// Copies from `from` to `to` what is there; false when `from` closed or a
// side failed.
bool CopyAvailable(int from, int to, const std::atomic<bool>& stopping) {
  char buffer[4096];
  const ssize_t n = recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
  // Nothing to read just now is not a failure, so the caller keeps the connection.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (n == 0) return false;
  // With no TLS object the wrapper's destructor frees nothing and leaves `to` open.
  Stream plain(to, nullptr);
  return SendAll(plain, std::string_view(buffer, static_cast<std::size_t>(n)), stopping) ==
         Outcome::kDone;
}

// The server's TLS context for a mode.
std::shared_ptr<void> MakeServerContext(TlsMode mode) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) throw std::runtime_error("test server: no TLS context");
  const TestCertificates& certificates = TestCertificates::Get();
  // Modes that are not about the certificate, such as kTls10Only, keep the good one.
  TestCertificate which = TestCertificate::kGood;
  if (mode == TlsMode::kWrongHost) which = TestCertificate::kWrongHost;
  if (mode == TlsMode::kExpired) which = TestCertificate::kExpired;
  if (mode == TlsMode::kUnknownAuthority) which = TestCertificate::kUnknownAuthority;
  const CertificateAndKey& pair = certificates.For(which);
  SSL_CTX_use_certificate(context, pair.certificate);
  SSL_CTX_use_PrivateKey(context, pair.key);
  if (mode == TlsMode::kTls10Only) {
    // Current OpenSSL does not offer TLS 1.0 at its usual security level, so the level is lowered
    // before minimum and maximum are both pinned to that version.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_VERSION);
  }
  // A shared_ptr<void> does not know the real type, so the deleter has to cast it back.
  return std::shared_ptr<void>(context, [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
}

// The server side of a handshake on a non-blocking socket, bounded by the
// request wait.
bool AcceptTls(int socket, SSL* ssl, const std::atomic<bool>& stopping) {
  const Clock::time_point deadline = Clock::now() + kRequestWait;
  for (;;) {
    // SSL_accept is called again on the same object after each wait and carries on where it
    // stopped.
    const int rc = SSL_accept(ssl);
    if (rc == 1) return true;
    const int error = SSL_get_error(ssl, rc);
    ERR_clear_error();
    short events = 0;
    if (error == SSL_ERROR_WANT_READ) events = POLLIN;
    if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    // No event set means the handshake really failed, not that it needs more data.
    if (events == 0 || !WaitFor(socket, events, stopping, deadline)) return false;
  }
}

}  // namespace

// ---- ReceivedRequest ----

std::string ReceivedRequest::RequestLine() const {
  // Without a line feed find() gives npos and the whole text counts as the request line.
  return WithoutLineEnd(raw.substr(0, raw.find('\n')));
}

std::string ReceivedRequest::Method() const {
  const std::string line = RequestLine();
  return line.substr(0, line.find(' '));
}

std::string ReceivedRequest::Target() const {
  const std::string line = RequestLine();
  const std::size_t first = line.find(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = line.rfind(' ');
  // The target runs from the first space to the last, so "GET /a b HTTP/1.0" gives "/a b". With a
  // single space, as in "GET /a", it is everything after it.
  return last > first ? line.substr(first + 1, last - first - 1) : line.substr(first + 1);
}

std::vector<std::string> ReceivedRequest::Lines() const {
  std::vector<std::string> lines;
  // `start` stands on the line feed before the line to be read. The walk ends at the blank line,
  // so body text is not taken for headers, and a last line without a line feed is dropped.
  std::size_t start = raw.find('\n');
  while (start != std::string::npos) {
    const std::size_t end = raw.find('\n', start + 1);
    if (end == std::string::npos) break;
    std::string line = WithoutLineEnd(raw.substr(start + 1, end - start - 1));
    if (line.empty()) break;
    lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

std::optional<std::string> ReceivedRequest::Header(std::string_view name) const {
  // The colon belongs to the comparison, so asking for "Host" does not match "Hostname: x".
  const std::string wanted = Lower(name) + ":";
  for (const std::string& line : Lines()) {
    if (Lower(line.substr(0, wanted.size())) != wanted) continue;
    std::string value = line.substr(wanted.size());
    // A value of nothing but blanks becomes empty, as erase() then gets npos. Blanks at the end
    // are kept, and the first matching line wins.
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return std::nullopt;
}

// ---- ServerReply ----

ServerReply ServerReply::Raw(std::string bytes) {
  ServerReply reply;
  reply.Send(std::move(bytes));
  return reply;
}

ServerReply ServerReply::Page(std::string body, std::string content_type,
                              std::vector<std::string> extra_lines, std::string status_line) {
  std::string bytes = status_line + "\r\n";
  // No Content-Length is added here: unless extra_lines brings one, the client finds the end of
  // the body when the connection closes.
  if (!content_type.empty()) bytes += "Content-Type: " + content_type + "\r\n";
  for (const std::string& line : extra_lines) bytes += line + "\r\n";
  bytes += "\r\n" + body;
  return Raw(std::move(bytes));
}

ServerReply& ServerReply::Send(std::string bytes) {
  // The builder methods only record what to do; nothing is sent until RunSteps() plays the steps
  // for a connection.
  steps_.push_back({Step::Kind::kSend, std::move(bytes)});
  return *this;
}

ServerReply& ServerReply::SendSlowly(std::string bytes, std::size_t piece, milliseconds gap) {
  // A piece of 0 would keep the loop below from advancing.
  if (piece == 0) piece = 1;
  for (std::size_t i = 0; i < bytes.size(); i += piece) {
    // Pauses lie between pieces only: "abcde" in pieces of 2 becomes "ab", pause, "cd", pause,
    // "e".
    if (i > 0) Pause(gap);
    Send(bytes.substr(i, piece));
  }
  return *this;
}

ServerReply& ServerReply::Pause(milliseconds duration) {
  steps_.push_back({Step::Kind::kPause, {}, duration});
  return *this;
}

ServerReply& ServerReply::Hold() {
  steps_.push_back({Step::Kind::kHold});
  return *this;
}

ServerReply& ServerReply::Endless(std::string chunk) {
  // Sending an empty chunk succeeds at once without looking at the stop flag, so the endless loop
  // could not be ended.
  if (chunk.empty()) chunk = "x";
  steps_.push_back({Step::Kind::kEndless, std::move(chunk)});
  return *this;
}

ServerReply& ServerReply::Reset() {
  // A flag and not a step: it takes effect after all steps, wherever in the chain it was called.
  resets_ = true;
  return *this;
}

ServerReply& ServerReply::WithoutReadingRequest() {
  // Has an effect only on a queued reply, since routes and the handler are consulted after the
  // request was read.
  reads_request_ = false;
  return *this;
}

ServerReply& ServerReply::Relay(int port, std::string request) {
  steps_.push_back({Step::Kind::kRelay, std::move(request), milliseconds(0), port});
  return *this;
}

ServerReply& ServerReply::Tunnel(std::string host, int port, std::string answer) {
  steps_.push_back(
      {Step::Kind::kTunnel, std::move(answer), milliseconds(0), port, std::move(host)});
  return *this;
}

// ---- HttpTestServer ----

HttpTestServer::HttpTestServer(ServerOptions options) : options_(options) {
  // A server that leaves in the middle of the handshake never gets as far as needing a
  // certificate.
  if (options_.tls != TlsMode::kNone && options_.tls != TlsMode::kCloseInHandshake)
    tls_ = MakeServerContext(options_.tls);
  const int family = options_.ipv6 ? AF_INET6 : AF_INET;
  // Non-blocking, because a client may be gone again between poll() and accept4(), which would
  // then block and miss the stop flag.
  listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) throw std::runtime_error("test server: socket failed");
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  socklen_t length = 0;
  // Port 0 lets the system choose a free port; getsockname() then overwrites the address with the
  // real one.
  sockaddr_storage address = LoopbackAddress(options_.ipv6, 0, length);
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed by hand.
    close(listener_);
    throw std::runtime_error("test server: cannot listen on the loopback address");
  }
  port_ = options_.ipv6 ? ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port)
                        : ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
  // Started last, when the listener and everything else the thread uses are ready.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

std::string HttpTestServer::Scheme() const {
  return options_.tls == TlsMode::kNone ? "http://" : "https://";
}

std::string HttpTestServer::HostPort(std::string_view host) const {
  return std::string(host) + ":" + std::to_string(port_);
}

std::string HttpTestServer::Url(std::string_view path) const {
  return Scheme() + HostPort(options_.ipv6 ? "[::1]" : "127.0.0.1") + std::string(path);
}

std::string HttpTestServer::LocalhostUrl(std::string_view path) const {
  return Scheme() + HostPort("localhost") + std::string(path);
}

void HttpTestServer::Enqueue(ServerReply reply) {
  std::lock_guard guard(mutex_);
  // Each queued reply serves one connection, in the order added. It is taken before the request is
  // known, so it goes to whichever client is served next.
  queue_.push_back(std::move(reply));
}

void HttpTestServer::Route(std::string method, std::string target, ServerReply reply) {
  std::lock_guard guard(mutex_);
  // A second route for the same method and target replaces the first. An empty method stands for
  // any method, see Choose().
  routes_.insert_or_assign({std::move(method), std::move(target)}, std::move(reply));
}

void HttpTestServer::SetHandler(Handler handler) {
  std::lock_guard guard(mutex_);
  handler_ = std::move(handler);
}

std::vector<ReceivedRequest> HttpTestServer::Requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

ReceivedRequest HttpTestServer::LastRequest() const {
  std::lock_guard guard(mutex_);
  return requests_.empty() ? ReceivedRequest{} : requests_.back();
}

bool HttpTestServer::WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The condition is tried at least once, even with a timeout of 0. It runs without mutex_ held,
  // so it may call Requests() and the like.
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

void HttpTestServer::Stop() {
  // Lets the destructor follow an explicit Stop(): the later call returns at once.
  if (stopping_.exchange(true)) return;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(mutex_);
    // The threads are joined outside the lock, since Serve() needs mutex_ to finish and would
    // otherwise wait for this thread forever. The acceptor has ended by now, so no thread can be
    // added.
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void HttpTestServer::AcceptLoop() {
  while (!stopping_.load()) {
    if (!WaitFor(listener_, POLLIN, stopping_, Clock::time_point::max())) break;
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) continue;
    // Counts every accepted connection, including those whose handshake fails later.
    ++connections_;
    std::lock_guard guard(mutex_);
    threads_.emplace_back([this, socket] { Serve(socket); });
  }
}

ServerReply HttpTestServer::Choose(const std::optional<ReceivedRequest>& request) {
  Handler handler;
  {
    std::lock_guard guard(mutex_);
    if (request) {
      // The exact method is looked up before the empty one that fits any method.
      for (const std::string& method : {request->Method(), std::string()}) {
        const auto route = routes_.find({method, request->Target()});
        // Returns a copy, so a route can answer any number of requests, unlike a queued reply.
        if (route != routes_.end()) return route->second;
      }
    }
    // Copied under the lock but called after it is released, so a handler may use the server's own
    // methods without deadlock.
    handler = handler_;
  }
  if (handler && request) return handler(*request);
  return ServerReply::Raw("HTTP/1.0 404 Not Found\r\n\r\n");
}

void HttpTestServer::Serve(int socket) {
  // TLS writes go through write(): a client that has gone must not end the
  // test process with SIGPIPE. Blocked here, the signal stays with this
  // thread and is never delivered.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  if (options_.tls == TlsMode::kCloseInHandshake) {
    // Takes the client's hello and goes away in the middle of the handshake.
    char hello[512];
    WaitFor(socket, POLLIN, stopping_, Clock::now() + kRequestWait);
    [[maybe_unused]] const ssize_t n = recv(socket, hello, sizeof hello, MSG_DONTWAIT);
    close(socket);
    ++finished_;
    return;
  }
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(tls_.get()));
    SSL_set_fd(ssl, socket);
    if (!AcceptTls(socket, ssl, stopping_)) {
      // No ServerStream owns the object yet, so this path frees it and closes the socket itself.
      SSL_free(ssl);
      close(socket);
      ++finished_;
      return;
    }
    ++handshakes_;
    if (SSL_session_reused(ssl)) ++resumed_;
  }
  // From here on the stream frees `ssl`; the socket is still closed explicitly at the end.
  ServerStream stream(socket, ssl);

  std::optional<ServerReply> queued;
  {
    // The queue is consulted before reading, because the queued reply decides whether the request
    // is read at all.
    std::lock_guard guard(mutex_);
    if (!queue_.empty()) {
      queued = std::move(queue_.front());
      queue_.erase(queue_.begin());
    }
  }
  std::optional<ReceivedRequest> request;
  if (!queued || queued->reads_request()) {
    request = ReadRequest(stream, stopping_);
    if (request) {
      std::lock_guard guard(mutex_);
      requests_.push_back(*request);
    }
  }
  const ServerReply reply = queued ? std::move(*queued) : Choose(request);

  Outcome outcome = RunSteps(stream, reply) ? Outcome::kDone : Outcome::kClientGone;
  // RunSteps() also returns true when the server is stopping, so the flag is checked again to skip
  // the closing exchange.
  if (outcome == Outcome::kDone && !stopping_.load()) {
    if (reply.resets()) {
      // No close notification either: the stream is cut.
      const linger abort{1, 0};
      // Lingering for zero seconds makes close() send a reset and drop unsent bytes instead of
      // ending in an orderly way.
      setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
      // Half-close and wait for the client to close, so nothing it sent is
      // left unread (which would turn our close into a reset).
      stream.Finish();
      shutdown(socket, SHUT_WR);
      outcome = DrainUntilClosed(stream, stopping_, Clock::now() + kDrainWait);
    }
  }
  // Counts a client that left in the middle of the reply as well as one that closed first after
  // receiving all of it.
  if (outcome == Outcome::kClientGone) ++closed_by_client_;
  close(socket);
  ++finished_;
}

// False when the client went away before the steps were done.
bool HttpTestServer::RunSteps(ServerStream& stream, const ServerReply& reply) {
  using Kind = ServerReply::Step::Kind;
  for (const ServerReply::Step& step : reply.steps()) {
    Outcome outcome = Outcome::kDone;
    switch (step.kind) {
      case Kind::kSend:
        outcome = SendAll(stream, step.bytes, stopping_);
        break;
      case Kind::kPause: {
        // The pause is slept in ticks, so stopping does not have to wait for a long one to pass.
        const Clock::time_point end = Clock::now() + step.duration;
        while (!stopping_.load() && Clock::now() < end)
          std::this_thread::sleep_for(std::min<Clock::duration>(kTick, end - Clock::now()));
        break;
      }
      case Kind::kHold:
        // Without a deadline this ends when the client closes or the server stops, so steps
        // recorded after a hold are not reached.
        outcome = DrainUntilClosed(stream, stopping_, Clock::time_point::max());
        break;
      case Kind::kEndless:
        while (outcome == Outcome::kDone) {
          outcome = SendAll(stream, step.bytes, stopping_);
          // A chunk cut short by the client's leaving is not counted, so the total may be slightly
          // below what was sent.
          if (outcome == Outcome::kDone)
            endless_bytes_ += static_cast<long long>(step.bytes.size());
        }
        break;
      case Kind::kRelay: {
        const int origin = ConnectLoopback(step.port);
        if (origin < 0) {
          outcome = SendAll(stream, "HTTP/1.0 502 Bad Gateway\r\n\r\n", stopping_);
          break;
        }
        Stream to_origin(origin, nullptr);
        outcome = SendAll(to_origin, step.bytes, stopping_);
        char buffer[4096];
        while (outcome == Outcome::kDone &&
               WaitFor(origin, POLLIN, stopping_, Clock::time_point::max())) {
          const ssize_t n = recv(origin, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
          // The origin's close marks the end of its answer. The outcome stays kDone, so later
          // steps still run.
          if (n <= 0) break;
          outcome =
              SendAll(stream, std::string_view(buffer, static_cast<std::size_t>(n)), stopping_);
        }
        close(origin);
        break;
      }
      case Kind::kTunnel: {
        const int origin = ConnectLoopback(step.port, step.host == "::1");
        if (origin < 0) {
          outcome = SendAll(stream, "HTTP/1.0 502 Bad Gateway\r\n\r\n", stopping_);
          break;
        }
        // The answer goes out only once the origin is connected, so a client is not told of a
        // tunnel that could not be opened.
        outcome = SendAll(stream, step.bytes, stopping_);
        while (outcome == Outcome::kDone && !stopping_.load()) {
          pollfd sides[2] = {{stream.socket(), POLLIN, 0}, {origin, POLLIN, 0}};
          if (poll(sides, 2, static_cast<int>(kTick.count())) <= 0) continue;
          // Hang-ups and errors set revents too, so a close on either side is noticed by the copy
          // and ends the tunnel in both directions.
          if ((sides[0].revents && !CopyAvailable(stream.socket(), origin, stopping_)) ||
              (sides[1].revents && !CopyAvailable(origin, stream.socket(), stopping_)))
            break;
        }
        close(origin);
        break;
      }
    }
    if (outcome == Outcome::kClientGone) return false;
    // Stopping is not the client's doing, so it is not reported as a client that went away.
    if (outcome == Outcome::kStopped) return true;
  }
  return true;
}

}  // namespace tl::test
