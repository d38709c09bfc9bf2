// Whole updates through the monitor: 1,000 Channels against a loopback
// server with ChunkPause 0 and 16 connections. Reports updates per second,
// the CPU seconds per update (the whole process, the loopback server's
// threads included) and the peak resident memory.
//
//   first_retrieval: Channels never retrieved: GET, preparation, version 00.
//   unchanged_check: the same Channels again: HEAD with the same
//                    Last-Modified, nothing retrieved.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/doc.h"
#include "schedule/monitor.h"
#include "schedule/tree_message_queue.h"
#include "settings/secrets.h"
#include "support/stand_ins.h"

namespace tl {
namespace {

// Measures complete update runs over real sockets, with a small server in the same process giving
// one fixed page for every address. A Setup holds the document and the monitor that fetches its
// 1,000 Channels. The first benchmark needs a new Setup each round, since a Channel can be new
// only once; the second updates one Setup before timing and then checks the same records
// repeatedly. The server must exist before the Setup, whose locations contain its port, and it
// outlives the Setup in both benchmarks.
constexpr int kChannels = 1000;

// Answers every request on 127.0.0.1 with one page (HEAD: the header only).
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays 0, so the system picks a free one and several runs can go on at once.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 256);
    // The chosen port is known only after binding, so it is read back here for Url to use.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    std::string body = "<html><head><title>Bench page</title></head><body>\n";
    for (int i = 0; i < 40; ++i)
      body += "<p>Paragraph " + std::to_string(i) + " with some words to read, <a href=\"link" +
              std::to_string(i) + ".htm\">a link</a>.</p>\n";
    body += "</body></html>\n";
    // No length is sent, so the end of the page is marked by closing the connection. The fixed
    // Last-Modified is what lets a later check find nothing new.
    header_ =
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
        "Last-Modified: Mon, 16 Jun 1997 07:00:00 GMT\r\n\r\n";
    body_ = body;
    // The threads start last because they read the header and the body without a lock. Each serves
    // one connection at a time, so 16 of them match the monitor's 16 connections.
    for (int i = 0; i < 16; ++i) threads_.emplace_back([this] { Serve(); });
  }
  ~LoopbackServer() {
    // The flag is set before the listener is shut down. The shutdown wakes threads waiting in
    // accept, and a busy one sees the flag when its connection is done; without either, the joins
    // below could wait forever.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    for (auto& thread : threads_) thread.join();
  }
  std::string Url(int n) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/page" + std::to_string(n) + ".htm";
  }

 private:
  void Serve() {
    while (!stopping_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[1024];
      // A request may arrive in pieces, so reading goes on to the blank line that ends its header.
      // The 8,192 limit stops a request that never has one.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string reply =
          request.starts_with("HEAD") ? header_.substr(0, header_.size() - 2) : header_ + body_;
      ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::shutdown(connection, SHUT_WR);
      // Waits for the client to close its side. Closing while unread data remains can reset the
      // connection and lose the part of the reply the client has not read yet.
      while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::string header_, body_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

// User and system time of all threads together: 1 and 2 seconds with 250,000 and 500,000
// microseconds give 3.75. Only differences between two calls are of use here.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux gives this figure in kilobytes. It is the highest value since the process started, so it
// also covers benchmarks that ran earlier and never falls.
double PeakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A working directory with one Subject and kChannels Channels.
struct Setup {
  test::SilentUi ui{MessageAnswer::No};
  TreeMessageQueue queue;
  SystemClock clock;
  test::ClearSecretBox box;
  std::string dir;
  AppValues app;
  // The document is built from the members above it and the monitor from the document, so this
  // order also destroys them safely, the monitor first.
  std::unique_ptr<CWathDoc> doc;
  std::unique_ptr<Monitor> monitor;

  explicit Setup(const LoopbackServer& server) {
    char pattern[] = "/var/tmp/tl-update-bench-XXXXXX";
    dir = std::string(::mkdtemp(pattern)) + "/";
    app.working_dir = dir;
    app.cache_dir = dir + "Cache/";
    app.connections = 16;
    app.chunk_pause_ms = 0;
    app.retries = 2;
    std::filesystem::create_directories(app.cache_dir + "Bench00/");
    doc = std::make_unique<CWathDoc>(ui, queue, clock, box, app.cache_dir);
    auto subject = doc->FindItem(doc->NewItem());
    subject->WithLock([](ProfileValues& v) {
      v.ParentId = v.Id;
      v.Kind = kind::kSubject;
      v.Name = "Bench";
      v.SubjectDir = "Bench00/";
    });
    for (int n = 0; n < kChannels; ++n) {
      auto channel = doc->FindItem(doc->NewItem());
      channel->WithLock([&](ProfileValues& v) {
        v.ParentId = subject->GetId();
        v.Kind = kind::kNeverRetrieved;
        v.Name = "Channel " + std::to_string(n);
        v.Location = server.Url(n);
        v.SubjectDir = "Bench00/";
        char prefix[16];
        // The number is split into two and three hexadecimal digits so that every Channel gets its
        // own prefix of equal length: 999 becomes b003e7, and 4096 would become b01000.
        std::snprintf(prefix, sizeof prefix, "b%02x%03x", n / 4096, n % 4096);
        v.ChannelDir = prefix;
        v.VersionTag = "00";
        v.LastVersionTag = "00";
        v.SourceExt = ".htm";
        v.FileExt = ".htm";
      });
    }
    // Made last, when the document already holds all its Channels.
    monitor = std::make_unique<Monitor>(*doc, queue, clock, ui, app, false);
  }
  ~Setup() {
    // The monitor has to be gone before the directory it works in is deleted.
    monitor.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

std::int64_t Failures(const std::vector<FinishedUpdate>& finished) {
  std::int64_t failures = 0;
  for (const auto& update : finished) failures += update.failed ? 1 : 0;
  return failures;
}

// Takes totals over all rounds, not figures per round. Three full rounds make 3,000 updates, so 6
// CPU seconds would be reported as 0.002 per update.
void Report(benchmark::State& state, std::int64_t updates, std::int64_t failures, double cpu) {
  state.counters["failed_updates"] = static_cast<double>(failures);
  state.counters["updates_per_second"] =
      benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
  state.counters["cpu_seconds_per_update"] = cpu / static_cast<double>(updates);
  state.counters["peak_memory_mb"] = PeakMegabytes();
  state.SetItemsProcessed(updates);
}

void BM_FirstRetrieval(benchmark::State& state) {
  LoopbackServer server;
  std::int64_t updates = 0, failures = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto setup = std::make_unique<Setup>(server);
    // Read after the Setup is built, and again before it is destroyed, so that neither is charged
    // to the updates.
    const double before = CpuSeconds();
    state.ResumeTiming();
    const auto finished = setup->monitor->Update({}, true);
    // Counts the updates the monitor returned, not the Channels it was given.
    updates += static_cast<std::int64_t>(finished.size());
    failures += Failures(finished);
    state.PauseTiming();
    cpu += CpuSeconds() - before;
    setup.reset();
    state.ResumeTiming();
  }
  Report(state, updates, failures, cpu);
}
// Wall time is used because the updates mostly wait on the network and run on other threads. The
// fixed three rounds also limit the untimed building of Setups.
BENCHMARK(BM_FirstRetrieval)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnchangedCheck(benchmark::State& state) {
  LoopbackServer server;
  Setup setup(server);
  setup.monitor->Update({}, true);  // every Channel has its version 00 now
  std::int64_t updates = 0, failures = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double before = CpuSeconds();
    const auto finished = setup.monitor->Update({}, true);
    updates += static_cast<std::int64_t>(finished.size());
    failures += Failures(finished);
    cpu += CpuSeconds() - before;
  }
  Report(state, updates, failures, cpu);
}
BENCHMARK(BM_UnchangedCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
