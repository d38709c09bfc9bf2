// A hostile HTTP test server on 127.0.0.1 or ::1 (an ephemeral port): every
// connection gets a scripted reply sent byte for byte (status lines, broken
// headers, slow chunks, early closes, silence, endless bodies), and every
// request it reads is recorded raw. In a TLS mode the same happens inside
// TLS, with a certificate of support/test_certificates.h.
//
//   HttpTestServer server;
//   server.Enqueue(ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\nhello"));
//   std::string header = GetToFile(server.Url("/a.htm"), path, "text/*", item, ...);
//   EXPECT_EQ(server.LastRequest().Target(), "/a.htm");
//
// Choosing the reply of a connection: the next enqueued reply (FIFO); when
// none is queued, the route whose method and target match the request; then
// the handler; then "HTTP/1.0 404 Not Found". A reply runs its steps and
// closes the connection (after a half-close that lets the client read
// everything).
//
// Every wait is bounded: a request is read for at most 5 s, a Hold or an
// Endless step ends when the client closes or the server stops. The
// destructor stops the server and joins every thread it started.
//
// Threads: the server runs an accept thread and one thread per connection;
// every public member may be called from any thread. Handlers run on the
// connection threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tl::test {

// A request as the server received it.
struct ReceivedRequest {
  std::string raw;  // every byte up to and including the empty line

  std::string RequestLine() const;  // first line without CR LF
  std::string Method() const;
  std::string Target() const;
  // Value of the first header line with this name (case-insensitive),
  // without leading blanks; nullopt when absent.
  std::optional<std::string> Header(std::string_view name) const;
  // The header lines after the request line, in order, without CR LF.
  std::vector<std::string> Lines() const;
};

// How the server speaks on its connections.
enum class TlsMode {
  kNone,  // plain HTTP
  kGood,  // certificates as support/test_certificates.h names them
  kWrongHost,
  kExpired,
  kUnknownAuthority,
  kTls10Only,         // a good certificate, but TLS 1.0 and nothing newer
  kCloseInHandshake,  // reads the client's first message and closes
};

struct ServerOptions {
  bool ipv6 = false;  // listen on ::1 instead of 127.0.0.1
  TlsMode tls = TlsMode::kNone;
};

class ServerReply {
 public:
  // The usual reply: the bytes, then close.
  static ServerReply Raw(std::string bytes);
  // A whole response: status line, Content-Type (when not empty), the extra
  // header lines (each without CR LF), empty line, body.
  static ServerReply Page(std::string body, std::string content_type = "text/html",
                          std::vector<std::string> extra_lines = {},
                          std::string status_line = "HTTP/1.0 200 OK");

  ServerReply& Send(std::string bytes);
  // Sends `bytes` in pieces of `piece` bytes with `gap` between them.
  ServerReply& SendSlowly(std::string bytes, std::size_t piece, std::chrono::milliseconds gap);
  ServerReply& Pause(std::chrono::milliseconds duration);
  // Sends nothing more and keeps the connection open until the client
  // closes or the server stops (a silent peer).
  ServerReply& Hold();
  // Sends `chunk` again and again until the client closes or the server
  // stops (an endless body).
  ServerReply& Endless(std::string chunk);
  // Ends with a reset instead of an orderly close.
  ServerReply& Reset();
  // Starts the steps at once instead of reading the request first.
  ServerReply& WithoutReadingRequest();
  // Connects to 127.0.0.1:`port`, sends `request` and copies everything that
  // comes back to the client (used by ForwardProxy).
  ServerReply& Relay(int port, std::string request);
  // Connects to `host` ("127.0.0.1" or "::1") at `port`, sends `answer` to
  // the client and then copies bytes both ways until either side closes (a
  // proxy's CONNECT tunnel).
  ServerReply& Tunnel(std::string host, int port, std::string answer);

  struct Step {
    enum class Kind { kSend, kPause, kHold, kEndless, kRelay, kTunnel } kind;
    std::string bytes;
    std::chrono::milliseconds duration{0};
    int port = 0;
    std::string host;
  };
  const std::vector<Step>& steps() const { return steps_; }
  bool reads_request() const { return reads_request_; }
  bool resets() const { return resets_; }

 private:
  std::vector<Step> steps_;
  bool reads_request_ = true;
  bool resets_ = false;
};

class ServerStream;

class HttpTestServer {
 public:
  using Handler = std::function<ServerReply(const ReceivedRequest&)>;

  HttpTestServer() : HttpTestServer(ServerOptions{}) {}
  explicit HttpTestServer(ServerOptions options);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`; "https://" in a TLS
  // mode, "[::1]" for IPv6.
  std::string Url(std::string_view path = "/") const;
  // The same with "localhost" as the host.
  std::string LocalhostUrl(std::string_view path = "/") const;

  void Enqueue(ServerReply reply);
  // Answers every request with this method ("" for any) and target.
  void Route(std::string method, std::string target, ServerReply reply);
  void SetHandler(Handler handler);

  std::vector<ReceivedRequest> Requests() const;
  ReceivedRequest LastRequest() const;  // empty when there was none
  int connections() const { return connections_.load(); }
  // Connections on which the client closed (or reset) while the server was
  // still sending, holding or half-closed: the client let go of its socket.
  int closed_by_client() const { return closed_by_client_.load(); }
  // Connections whose thread has finished.
  int finished() const { return finished_.load(); }
  // Body bytes sent by Endless steps.
  long long endless_bytes() const { return endless_bytes_.load(); }
  // TLS handshakes completed, and those that resumed an earlier session.
  int handshakes() const { return handshakes_.load(); }
  int resumed() const { return resumed_.load(); }

  // Polls `condition` until it holds or `timeout` passes.
  static bool WaitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

  void Stop();

 private:
  void AcceptLoop();
  void Serve(int socket);
  ServerReply Choose(const std::optional<ReceivedRequest>& request);
  bool RunSteps(ServerStream& stream, const ServerReply& reply);
  std::string Scheme() const;
  std::string HostPort(std::string_view host) const;

  ServerOptions options_;
  std::shared_ptr<void> tls_;  // the server's SSL_CTX in a TLS mode
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closed_by_client_{0};
  std::atomic<int> finished_{0};
  std::atomic<long long> endless_bytes_{0};
  std::atomic<int> handshakes_{0};
  std::atomic<int> resumed_{0};

  mutable std::mutex mutex_;
  std::vector<ServerReply> queue_;
  std::map<std::pair<std::string, std::string>, ServerReply> routes_;
  Handler handler_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace tl::test
