/*
 * Runs TLS over an already connected plain socket and remembers sessions per host and port so
 * later connections can resume. OpenSSL's reads and writes pass through a custom BIO to the
 * HttpConnection, so its stop and deadline checks also hold during the handshake. A transport is
 * built on a socket, then Handshake must succeed before data is sent or received. Sessions reach
 * the mutex-guarded store of TlsContext through a callback during the handshake or later reads,
 * and the next Handshake with the same key takes one out.
 */
#include "net/tls_transport.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tl {

// What the socket BIO knows of its socket.
struct SocketBioState {
  HttpConnection* socket = nullptr;
  // Set by the BIO callbacks and read by Handshake, because a failed BIO call alone does not tell
  // a time-out from a closed connection.
  bool timed_out = false;
};

// What the session callback needs to know of the handshake.
struct TlsSessionOwner {
  TlsContext* context;
  // Points at the transport's own key string, so emptying that string stops further sessions from
  // being stored.
  const std::string* key;
  bool kept = false;  // a session of this connection went to the store
};

namespace {

SocketBioState& StateOf(BIO* bio) { return *static_cast<SocketBioState*>(BIO_get_data(bio)); }

// OpenSSL's own socket BIO writes without MSG_NOSIGNAL, so a peer that has
// gone would raise SIGPIPE; this one sends as the plain socket does. A
// would-block on the blocking socket is its time-out passing.
int SocketWrite(BIO* bio, const char* data, int size) {
  // With the retry flags left clear, OpenSSL takes a -1 as a final failure and not as a request to
  // call again.
  BIO_clear_retry_flags(bio);
  SocketBioState& state = StateOf(bio);
  for (;;) {
    const ssize_t n =
        send(state.socket->socket.get(), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) state.timed_out = true;
    return -1;
  }
}

// Reads as the plain socket does: waiting in steps, with its stop and
// deadline checks.
int SocketRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  SocketBioState& state = StateOf(bio);
  const long n = state.socket->Receive(data, static_cast<std::size_t>(size));
  if (n < 0 && state.socket->last_wait() == WaitEnd::kTimedOut) state.timed_out = true;
  return static_cast<int>(n);
}

// The handshake flushes its BIO and fails unless that reports success; nothing is buffered here,
// so 1 is the whole answer.
long SocketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* SocketMethod() {
  // Built once, on first use, since each BIO_get_new_index call uses up a type number. A null
  // result stays null, and the constructor tests for it.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tidelantern socket");
    if (m) {
      BIO_meth_set_write(m, SocketWrite);
      BIO_meth_set_read(m, SocketRead);
      BIO_meth_set_ctrl(m, SocketControl);
    }
    return m;
  }();
  return method;
}

bool IsIpAddress(const std::string& host) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// TLS 1.3 tickets arrive after the handshake, so this can run inside a later SSL_read; the owner
// block must live as long as the SSL object.
int KeepNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* owner = static_cast<TlsSessionOwner*>(SSL_get_app_data(ssl));
  if (owner && !owner->key->empty()) {
    owner->context->KeepSession(*owner->key, session);
    owner->kept = true;
  }
  return 0;  // the connection keeps its reference; the store took a copy
}

}  // namespace

TlsContext& TlsContext::Shared() {
  static TlsContext shared;
  return shared;
}

TlsContext::TlsContext() {
  context_ = SSL_CTX_new(TLS_client_method());
  if (!context_) return;
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(context_);
  // The client flag makes OpenSSL call KeepNewSession for client sessions; its internal store is
  // off because sessions_ takes that role.
  SSL_CTX_set_session_cache_mode(context_,
                                 SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context_, KeepNewSession);
  ERR_clear_error();
}

TlsContext::~TlsContext() {
  ForgetSessions();
  SSL_CTX_free(context_);
}

void TlsContext::ForgetSessions() {
  std::lock_guard guard(mutex_);
  for (auto& [key, kept] : sessions_)
    for (SSL_SESSION* session : kept) SSL_SESSION_free(session);
  sessions_.clear();
}

// Hands the newest session to the caller, who must free it. Taking it out keeps two connections
// from offering the same ticket, and erasing an emptied list keeps back() valid for the next call.
ssl_session_st* TlsContext::TakeSession(const std::string& key) {
  std::lock_guard guard(mutex_);
  const auto found = sessions_.find(key);
  if (found == sessions_.end()) return nullptr;
  SSL_SESSION* newest = found->second.back();
  found->second.pop_back();
  if (found->second.empty()) sessions_.erase(found);
  return newest;
}

void TlsContext::KeepSession(const std::string& key, const ssl_session_st* session) {
  SSL_SESSION* copy = SSL_SESSION_dup(session);
  if (!copy) return;
  std::lock_guard guard(mutex_);
  std::vector<SSL_SESSION*>& kept = sessions_[key];
  kept.push_back(copy);
  // One over the limit drops the oldest, which sits at the front because new copies are appended.
  if (kept.size() > kSessionsPerHost) {
    SSL_SESSION_free(kept.front());
    kept.erase(kept.begin());
  }
}

TlsTransport::TlsTransport(HttpConnection& socket, TlsContext& context)
    : socket_(socket), context_(context) {
  BIO_METHOD* method = SocketMethod();
  if (!context.native() || !method) return;
  ssl_ = SSL_new(context.native());
  BIO* bio = ssl_ ? BIO_new(method) : nullptr;
  if (!bio) {
    SSL_free(ssl_);
    ssl_ = nullptr;
    return;
  }
  bio_state_ = std::make_unique<SocketBioState>();
  bio_state_->socket = &socket;
  BIO_set_data(bio, bio_state_.get());
  // OpenSSL refuses to read or write through a BIO that is not marked initialised.
  BIO_set_init(bio, 1);
  // The SSL object now owns the BIO, so SSL_free releases both; the state block stays with the
  // transport.
  SSL_set_bio(ssl_, bio, bio);
  owner_ = std::make_unique<TlsSessionOwner>(TlsSessionOwner{&context_, &session_key_});
  SSL_set_app_data(ssl_, owner_.get());
}

TlsTransport::~TlsTransport() {
  if (!ssl_) return;
  // The close notification, so the peer sees an orderly end; one try only.
  if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
  SSL_free(ssl_);
  ERR_clear_error();
}

std::optional<std::string> TlsTransport::Handshake(std::string_view host_view, int port) {
  ERR_clear_error();
  if (!ssl_) return std::string("TLS could not be set up");
  const std::string host(host_view);
  // Server name indication carries host names, not addresses, so an address is just set for
  // matching against the certificate.
  if (IsIpAddress(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl_, host.c_str());
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl_, host.c_str());
  }
  // Host "::1" with port 443 gives "[::1]:443"; a name gives "example.org:443".
  const std::string key =
      (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port);
  if (SSL_SESSION* kept = context_.TakeSession(key)) {
    SSL_set_session(ssl_, kept);
    // SSL_set_session took its own reference, so the one from TakeSession is released here.
    SSL_SESSION_free(kept);
  }
  // Set before SSL_connect, as the session callback can already run inside it.
  session_key_ = key;
  if (SSL_connect(ssl_) == 1) {
    // A TLS 1.2 session may serve the next handshake too; TLS 1.3 sends
    // fresh tickets instead.
    if (resumed() && SSL_version(ssl_) < TLS1_3_VERSION && !owner_->kept)
      context_.KeepSession(key, SSL_get0_session(ssl_));
    return std::nullopt;
  }

  session_key_.clear();  // nothing of a failed handshake is kept
  std::string reason;
  // The verify result comes first because it names the exact certificate problem, where the error
  // queue has just a general text. The time-out flag is consulted after both.
  if (const long verify = SSL_get_verify_result(ssl_); verify != X509_V_OK) {
    reason = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
  } else if (const unsigned long error = ERR_peek_error();
             error != 0 && ERR_reason_error_string(error)) {
    reason = ERR_reason_error_string(error);
  } else if (bio_state_->timed_out) {
    reason = "no answer within the time-out";
  } else {
    reason = "the connection closed during the handshake";
  }
  ERR_clear_error();
  return reason;
}

bool TlsTransport::resumed() const { return ssl_ && SSL_session_reused(ssl_) == 1; }

bool TlsTransport::Probe() {
  // Bytes already decrypted inside OpenSSL have left the socket, so probing the socket alone would
  // miss them.
  return (ssl_ && SSL_pending(ssl_) > 0) || ProbeConnected(socket_.socket.get());
}

bool TlsTransport::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // SSL_write takes an int length, so 3 GiB goes as 2147483647 bytes and then 1073741825.
    const int n = SSL_write(ssl_, bytes.data(),
                            static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)));
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long TlsTransport::Receive(char* buffer, std::size_t size) {
  const int n = SSL_read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
  if (n > 0) return n;
  // Must precede ERR_clear_error, since SSL_get_error also looks at the error queue.
  const int error = SSL_get_error(ssl_, n);
  ERR_clear_error();
  // 0 means the peer sent its close notification; a connection cut without one gives -1, so a
  // truncated stream does not pass for an orderly end.
  return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

}  // namespace tl
