// TLS over the request's socket, with OpenSSL 3: SNI, the certificate chain
// checked against the system's trust store (OpenSSL's defaults, so
// SSL_CERT_FILE and SSL_CERT_DIR are honoured), the host name or IP address
// checked against the certificate, TLS 1.2 at least. Nothing switches the
// checks off.
//
// Sessions are kept per host and port for the life of the process, so the
// next request to a host resumes instead of a full handshake. The store
// keeps copies of its own and hands each to one handshake (a TLS 1.3 ticket
// is meant for a single use), so no session is ever shared by two
// connections at once.
//
// Threads: TlsContext::Shared may be used from every thread at once (its
// session store has its own lock); a TlsTransport belongs to the thread that
// made it, like the socket under it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/transport.h"

struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

namespace tl {

struct SocketBioState;
struct TlsSessionOwner;

class TlsContext {
 public:
  // The process-wide context: the trust store is read on first use.
  static TlsContext& Shared();

  TlsContext();
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // Drops every kept session: the next handshake with each host is a full
  // one.
  void ForgetSessions();

  ssl_ctx_st* native() const { return context_; }

  // Used by TlsTransport: the newest kept session for `key`, taken out of
  // the store (the reference is the caller's; null when none is kept), and
  // the store of a copy of `session`. A few are kept per host, for requests
  // side by side; beyond that the oldest goes.
  ssl_session_st* TakeSession(const std::string& key);
  void KeepSession(const std::string& key, const ssl_session_st* session);

 private:
  static constexpr std::size_t kSessionsPerHost = 8;

  ssl_ctx_st* context_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, std::vector<ssl_session_st*>> sessions_;
};

class TlsTransport final : public Transport {
 public:
  // `socket` must be connected and outlive the transport.
  TlsTransport(HttpConnection& socket, TlsContext& context);
  ~TlsTransport() override;
  TlsTransport(const TlsTransport&) = delete;
  TlsTransport& operator=(const TlsTransport&) = delete;

  // The handshake with `host` (a name or an IP address, without brackets)
  // at `port`; it runs under the socket's time-outs. nullopt when the
  // connection is secure, else a short readable reason from OpenSSL.
  std::optional<std::string> Handshake(std::string_view host, int port);
  // True when the handshake resumed a kept session.
  bool resumed() const;

  bool Probe() override;
  bool SendAll(std::string_view bytes) override;
  long Receive(char* buffer, std::size_t size) override;
  bool StopRequested() const override { return socket_.StopRequested(); }

 private:
  HttpConnection& socket_;
  TlsContext& context_;
  ssl_st* ssl_ = nullptr;
  std::unique_ptr<SocketBioState> bio_state_;
  std::unique_ptr<TlsSessionOwner> owner_;
  std::string session_key_;  // "host:port" once the handshake succeeded
};

}  // namespace tl
