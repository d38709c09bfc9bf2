// Throughput of the HTTP client on loopback (page-fetch form, no pause) and
// of the header readers on a long header.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "net/http_client.h"

namespace {

// Answers every connection on 127.0.0.1 with the same response.
class FixedServer {
 public:
  explicit FixedServer(std::string response) : response_(std::move(response)) {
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
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int s = accept(listener_, nullptr, nullptr);
      if (s < 0) continue;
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
      close(s);
    }
  }

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_GetToFile(benchmark::State& state) {
  const std::string body(static_cast<std::size_t>(state.range(0)), 'b');
  FixedServer server("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body);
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
BENCHMARK(BM_GetToFile)->Arg(16 << 10)->Arg(1 << 20)->Arg(10 << 20)->UseRealTime();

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
