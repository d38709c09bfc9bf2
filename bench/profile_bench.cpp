// Loading and saving the profile: in memory for 10,000 and 65,535 Channels,
// and through the document's own load and save for 65,535 beside a synced
// copy of the same file; plus the memory a loaded item record takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "model/doc.h"
#include "model/profile_file.h"
#include "profile_fixture.h"
#include "support/stand_ins.h"

namespace tl {
namespace {

// Stands in for the libsodium box: the same marker and a stored form of a
// similar size, without the cost of the cipher.
class MarkerSecretBox : public SecretBox {
 public:
  std::string Protect(std::string_view clear) const override {
    if (clear.empty()) return {};
    return "TLP1$" + std::string(24, 'n') + std::string(clear) + std::string(16, 'm');
  }
  std::optional<std::string> Reveal(std::string_view stored) const override {
    if (!stored.starts_with("TLP1$")) return std::string(stored);
    if (stored.size() < 45) return std::nullopt;
    return std::string(stored.substr(29, stored.size() - 45));
  }
};

const MarkerSecretBox kBox;

using bench::MakeProfile;
using bench::RecordCount;

void SetCounters(benchmark::State& state, std::size_t records, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["records"] = static_cast<double>(records);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

std::string TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tl-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::filesystem::temp_directory_path().string();
  return pattern;
}

void BM_WriteProfile(benchmark::State& state) {
  const auto records = MakeProfile(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bytes = WriteProfile(records, kBox);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  SetCounters(state, records.size(), size);
}

void BM_ReadProfile(benchmark::State& state) {
  const std::string bytes = WriteProfile(MakeProfile(static_cast<int>(state.range(0))), kBox);
  std::size_t records = 0;
  for (auto _ : state) {
    ProfileReadResult read = ReadProfile(bytes, kBox);
    records = read.records.size();
    benchmark::DoNotOptimize(read.records.data());
    // Freeing the table is no part of loading it.
    state.PauseTiming();
    read = {};
    state.ResumeTiming();
  }
  if (records != RecordCount(static_cast<int>(state.range(0)))) state.SkipWithError("short read");
  SetCounters(state, records, bytes.size());
}

// The floor: `dd bs=1M conv=fsync` copying the profile file, as a program
// that only moves the bytes to disk does it.
bool SyncedCopy(const std::string& from, const std::string& to) {
  ::unlink(to.c_str());
  const std::string in = "if=" + from;
  const std::string out = "of=" + to;
  char* argv[] = {const_cast<char*>("dd"),
                  const_cast<char*>(in.c_str()),
                  const_cast<char*>(out.c_str()),
                  const_cast<char*>("bs=1M"),
                  const_cast<char*>("conv=fsync"),
                  const_cast<char*>("status=none"),
                  nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "dd", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class F>
double Milliseconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The document's own load (the file read into the item table, as a reader
// of the command line does it) and save (the whole file through the atomic
// replacement, synced) of a profile written with the real password box, each
// time beside a synced copy of the same file with dd. The figures are
// medians over the iterations; *_speed_pct is the speed as a percentage of
// the copy's.
void BM_ProfileBesideSyncedCopy(benchmark::State& state) {
  const std::string dir = TempDir();
  std::string error;
  const auto secrets = OpenSecretBox(dir + "/secret.key", &error);
  if (!secrets) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string cache = dir + "/Cache/";
  MakePrivateDirectories(cache);
  const std::string path = cache + "Marrowv.prf";
  const std::string copy = dir + "/copy.prf";
  const auto records = MakeProfile(static_cast<int>(state.range(0)));
  if (ReplaceFileAtomically(path, WriteProfile(records, *secrets)) != 0) {
    state.SkipWithError("setup failed");
    return;
  }
  const std::size_t size = std::filesystem::file_size(path);
  test::SilentUi ui;
  test::DroppingSink sink;
  SystemClock clock;
  std::vector<double> copy_ms, load_ms, save_ms;
  std::size_t loaded = 0;
  for (auto _ : state) {
    auto doc = std::make_unique<CWathDoc>(ui, sink, clock, *secrets, cache);
    copy_ms.push_back(Milliseconds([&] {
      if (!SyncedCopy(path, copy)) state.SkipWithError("dd failed");
    }));
    load_ms.push_back(Milliseconds([&] { doc->ReadSavedProfile(); }));
    loaded = doc->ItemCount();
    doc->SetModified();
    save_ms.push_back(Milliseconds([&] {
      if (!doc->SaveProfile()) state.SkipWithError("save failed");
    }));
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  if (loaded != records.size()) state.SkipWithError("short load");
  const double copy_median = Median(copy_ms);
  state.counters["records"] = static_cast<double>(loaded);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["dd_fsync_ms"] = copy_median;
  state.counters["load_ms"] = Median(load_ms);
  state.counters["save_ms"] = Median(save_ms);
  state.counters["load_speed_pct"] = 100 * copy_median / Median(load_ms);
  state.counters["save_speed_pct"] = 100 * copy_median / Median(save_ms);
  std::filesystem::remove_all(dir);
}

std::size_t ResidentBytes() {
  long pages_total = 0, pages_resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
  }
  return static_cast<std::size_t>(pages_resident) *
         static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Heap bytes a field owns beyond the record itself.
std::size_t HeapOf(std::int32_t) { return 0; }
std::size_t HeapOf(const CompactString& text) { return text.OnHeap() ? text.size() + 1 : 0; }

// What one loaded record costs: heap growth and resident growth over a load
// of the whole table, and the record's own size plus its strings' storage.
void BM_LoadedRecordMemory(benchmark::State& state) {
  const std::string bytes = WriteProfile(MakeProfile(static_cast<int>(state.range(0))), kBox);
  double heap_per_record = 0, rss_per_record = 0, owned_per_record = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    ::malloc_trim(0);
    const std::size_t heap_before = ::mallinfo2().uordblks;
    const std::size_t rss_before = ResidentBytes();
    ProfileReadResult read = ReadProfile(bytes, kBox);
    const std::size_t heap_after = ::mallinfo2().uordblks;
    const std::size_t rss_after = ResidentBytes();
    count = read.records.size();
    std::size_t owned = 0;
    for (const auto& record : read.records) {
      owned += sizeof(CProfile);
      record->WithLock([&](const ProfileValues& v) {
#define TL_ADD_CAPACITY(kind, name, def) owned += HeapOf(v.name);
        TL_STORED_FIELDS(TL_ADD_CAPACITY)
#undef TL_ADD_CAPACITY
      });
    }
    heap_per_record = static_cast<double>(heap_after - heap_before) / static_cast<double>(count);
    rss_per_record = static_cast<double>(rss_after - rss_before) / static_cast<double>(count);
    owned_per_record = static_cast<double>(owned) / static_cast<double>(count);
  }
  state.counters["records"] = static_cast<double>(count);
  state.counters["heap_B_per_record"] = heap_per_record;
  state.counters["rss_B_per_record"] = rss_per_record;
  state.counters["sizeof_plus_strings_B"] = owned_per_record;
  state.counters["sizeof_CProfile_B"] = sizeof(CProfile);
  state.counters["file_B_per_record"] =
      static_cast<double>(bytes.size()) / static_cast<double>(count);
}

BENCHMARK(BM_WriteProfile)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProfile)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileBesideSyncedCopy)->Arg(65535)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedRecordMemory)->Arg(65535)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
