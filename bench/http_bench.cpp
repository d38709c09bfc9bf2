// Throughput of the HTTP client on loopback (page-fetch form, no pause),
// plain and over TLS in the same run; TLS handshakes per second with and
// without session resumption; the header readers on a long header.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "net/tls_transport.h"
#include "support/test_certificates.h"

namespace {

// The server side of TLS with the test authority's good certificate; the
// authority becomes the client's trust store.
std::shared_ptr<SSL_CTX> ServerContext() {
  const auto& pair = tl::test::TestCertificates::Get().For(tl::test::TestCertificate::kGood);
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  SSL_CTX_use_certificate(context.get(), pair.certificate);
  SSL_CTX_use_PrivateKey(context.get(), pair.key);
  return context;
}

// Answers every connection on 127.0.0.1 with the same response, over TLS
// when it has a context.
class FixedServer {
 public:
  explicit FixedServer(std::string response, std::shared_ptr<SSL_CTX> tls = nullptr)
      : response_(std::move(response)), tls_(std::move(tls)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FixedServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + "/";
  }

 private:
  void Loop() {
    // TLS writes to a client that has gone must not raise SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int s = accept(listener_, nullptr, nullptr);
      if (s < 0) continue;
      if (tls_)
        ServeTls(s);
      else
        ServePlain(s);
      close(s);
    }
  }

  void ServePlain(int s) {
    char request[4096];
    [[maybe_unused]] const ssize_t ignored = recv(s, request, sizeof request, 0);
    std::string_view rest = response_;
    while (!rest.empty()) {
      const ssize_t n = send(s, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    shutdown(s, SHUT_WR);
    while (recv(s, request, sizeof request, 0) > 0) {
    }
  }

  void ServeTls(int s) {
    SSL* ssl = SSL_new(tls_.get());
    SSL_set_fd(ssl, s);
    char request[4096];
    if (SSL_accept(ssl) == 1 && SSL_read(ssl, request, sizeof request) > 0) {
      std::string_view rest = response_;
      while (!rest.empty()) {
        const int n = SSL_write(ssl, rest.data(), static_cast<int>(rest.size()));
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      SSL_shutdown(ssl);
      shutdown(s, SHUT_WR);
      while (SSL_read(ssl, request, sizeof request) > 0) {
      }
    }
    SSL_free(ssl);
  }

  std::string response_;
  std::shared_ptr<SSL_CTX> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Retrieves the same body again and again into one file.
void RunGetToFile(benchmark::State& state, std::shared_ptr<SSL_CTX> tls) {
  const std::string body(static_cast<std::size_t>(state.range(0)), 'b');
  FixedServer server("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body, std::move(tls));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tl-http-bench-" + std::to_string(getpid())))
          .string();
  const tl::FetchControl control;
  tl::HttpOptions options;
  for (auto _ : state) {
    const tl::FetchResult result =
        tl::GetToFile(server.Url(), path, "text/*", control, tl::HttpProfile::PageFetch, options);
    if (tl::IsHttpFailure(result.text)) state.SkipWithError(result.text.c_str());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetItemsProcessed(state.iterations());
}

void BM_GetToFile(benchmark::State& state) { RunGetToFile(state, nullptr); }
BENCHMARK(BM_GetToFile)->Arg(16 << 10)->Arg(1 << 20)->Arg(10 << 20)->UseRealTime();

void BM_GetToFileTls(benchmark::State& state) { RunGetToFile(state, ServerContext()); }
BENCHMARK(BM_GetToFileTls)->Arg(1 << 20)->Arg(10 << 20)->UseRealTime();

// Whole HEAD requests over TLS, so nearly all of the time is the handshake:
// with resumption (the second and later requests resume) and without (the
// kept sessions are dropped before each request).
void BM_TlsHandshake(benchmark::State& state) {
  const bool resume = state.range(0) == 1;
  FixedServer server("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", ServerContext());
  const tl::FetchControl control;
  tl::HttpOptions options;
  for (auto _ : state) {
    if (!resume) tl::TlsContext::Shared().ForgetSessions();
    const tl::FetchResult result =
        tl::Head(server.Url(), "text/*", control, tl::HttpProfile::PageFetch, options);
    if (tl::IsHttpFailure(result.text)) state.SkipWithError(result.text.c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TlsHandshake)->ArgName("resume")->Arg(0)->Arg(1)->UseRealTime();

void BM_HeaderReaders(benchmark::State& state) {
  std::string header = "HTTP/1.0 200 OK\r\n";
  while (header.size() < static_cast<std::size_t>(state.range(0)))
    header += "X-Filler: some value of a header line\r\n";
  header += "Last-Modified: Mon, 02 Jun 1997 10:00:00 GMT\r\nContent-Type: text/html";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tl::LastModifiedLine(header));
    benchmark::DoNotOptimize(tl::ContentTypeLine(header));
    benchmark::DoNotOptimize(tl::LocationUrl(header));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(header.size()) * 3);
}
BENCHMARK(BM_HeaderReaders)->Arg(2 << 10)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
