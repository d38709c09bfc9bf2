// Pages rendered by the browser engine: 50 loopback pages whose text is
// written by a script, through the worker's renderer class with 16
// renderers at once. Reports pages per second and the peak memory of one
// renderer, over its process group (which holds the engine's helper
// processes too): the proportional set size (shared pages split between the
// processes that map them) and the resident sizes added up (shared pages
// counted in every process), and the largest resident size of one process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "support/sandbox.h"
#include "update/page_render.h"

namespace tl {
namespace {

// Times page renders against a local server while another thread reads memory figures from /proc.
// Sixteen threads take page numbers from a shared counter and call one renderer object, and each
// page's script fetches its text from the same server. The sampler starts before these threads and
// is stopped after they have joined. Its peaks are plain numbers without a lock, so they may be
// read only after that stop. The highest peaks and the failure count then become the reported
// counters.
constexpr int kPages = 50;
constexpr int kAtOnce = 16;

// For /page7.htm the script asks for /story/page7.htm, and the handler cuts off the first seven
// characters and answers with the text page7.htm. Without the script the page would show only its
// loading text.
const char* kShell =
    "<html><head><title>Bench</title></head><body><div id=app>loading</div><script>"
    "fetch('/story' + location.pathname).then(r => r.text()).then(t => {"
    "  const app = document.getElementById('app'); app.textContent = '';"
    "  for (let i = 0; i < 40; ++i) { const p = document.createElement('p');"
    "    p.textContent = t + ' paragraph ' + i; app.appendChild(p); } });"
    "</script></body></html>";

// The name must start the line and include the colon, so "Pss:" does not match SwapPss or
// Pss_Anon. The number is read past leading blanks up to the unit. A file that cannot be opened,
// as when a process has just ended, counts as 0.
long FieldKb(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  return 0;
}

// Samples the process groups led by renderers while they run.
class MemorySampler {
 public:
  MemorySampler() : thread_([this](std::stop_token stop) { Run(stop); }) {}
  ~MemorySampler() { thread_.request_stop(); }
  // Joining makes the thread's last writes visible to the peak getters. The destructor may still
  // ask for a stop afterwards, which then has no effect.
  void Stop() {
    thread_.request_stop();
    thread_.join();
  }
  long peak_group_pss_kb() const { return peak_group_pss_kb_; }
  long peak_process_rss_kb() const { return peak_process_rss_kb_; }
  long peak_group_rss_kb() const { return peak_group_rss_kb_; }

 private:
  void Run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      // The sums start afresh in each pass, so a peak is the highest single pass and not a running
      // total.
      std::map<long, long> pss_by_group;
      std::map<long, long> rss_by_group;
      std::vector<long> leaders;
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find(')') == std::string::npos) continue;
        // A process name may itself hold blanks or brackets, so it is taken from the first opening
        // to the last closing one. From "4242 (tidelantern-ren) S 4200 4242" come the name, state
        // S, parent 4200 and group 4242.
        const std::string name =
            line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        long parent = 0, group = 0;
        rest >> state >> parent >> group;
        const long pid = std::atol(entry.path().filename().c_str());
        // Linux keeps 15 characters of a process name, and both names compared here are exactly
        // that long.
        if (name == "tidelantern-ren" && group == pid) leaders.push_back(pid);
        pss_by_group[group] += FieldKb(entry.path() / "smaps_rollup", "Pss:");
        const long rss = FieldKb(entry.path() / "status", "VmRSS:");
        rss_by_group[group] += rss;
        if (name == "tidelantern-ren" || name == "QtWebEngineProc")
          peak_process_rss_kb_ = std::max(peak_process_rss_kb_, rss);
      }
      // Group sums are complete only once all of /proc has been read, since a helper can be listed
      // after its leader.
      for (long leader : leaders) {
        peak_group_pss_kb_ = std::max(peak_group_pss_kb_, pss_by_group[leader]);
        peak_group_rss_kb_ = std::max(peak_group_rss_kb_, rss_by_group[leader]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  long peak_group_pss_kb_ = 0;
  long peak_process_rss_kb_ = 0;
  long peak_group_rss_kb_ = 0;
  // Declared last so that the peaks are initialised before the thread starts writing to them.
  std::jthread thread_;
};

void BM_RenderLoopbackPages(benchmark::State& state) {
  test::HttpTestServer server;
  server.SetHandler([](const test::ReceivedRequest& request) {
    const std::string target = request.Target();
    if (target.starts_with("/story/"))
      return test::ServerReply::Page(target.substr(7), "text/plain");
    return test::ServerReply::Page(kShell);
  });
  test::Sandbox sandbox;
  HttpSettingsSource settings;
  ProcessRenderer renderer(RenderOptions{RendererBesideProgram(), kAtOnce}, settings);
  int failures = 0;
  long group_pss = 0;
  long process_rss = 0;
  long group_rss = 0;
  for (auto _ : state) {
    MemorySampler sampler;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    {
      // Leaving this block joins the workers, so no render is running when the sampler stops and
      // the failures are read.
      std::vector<std::jthread> workers;
      for (int w = 0; w < kAtOnce; ++w)
        workers.emplace_back([&, w] {
          // The atomic step gives each page to one worker. Every worker draws one number too many
          // before it ends, so the counter finishes at 66.
          for (int page = next++; page < kPages; page = next++) {
            // Each worker has its own output file and overwrites it page after page, so two
            // renders at once never share a file.
            const FetchResult result =
                renderer.RenderToFile(server.Url("/page" + std::to_string(page) + ".htm"),
                                      sandbox.dir() + "web" + std::to_string(w) + ".htm", {});
            if (result.outcome != FetchOutcome::kSuccess) ++failed;
          }
        });
    }
    sampler.Stop();
    failures += failed;
    group_pss = std::max(group_pss, sampler.peak_group_pss_kb());
    process_rss = std::max(process_rss, sampler.peak_process_rss_kb());
    group_rss = std::max(group_rss, sampler.peak_group_rss_kb());
  }
  // The count is per iteration and is divided by the elapsed time: 50 pages in 10 seconds give 5.
  state.counters["pages_per_second"] = benchmark::Counter(
      static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["failed_pages"] = failures;
  state.counters["peak_MB_per_renderer_pss"] = static_cast<double>(group_pss) / 1024.0;
  state.counters["peak_MB_per_renderer_rss_sum"] = static_cast<double>(group_rss) / 1024.0;
  state.counters["peak_MB_largest_process_rss"] = static_cast<double>(process_rss) / 1024.0;
}
// Wall time is used because the work happens in other threads and processes, which this thread's
// CPU time would miss.
BENCHMARK(BM_RenderLoopbackPages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
