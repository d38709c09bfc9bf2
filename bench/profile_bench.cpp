// Loading and saving the profile: in memory, and through the file with the
// atomic replacement, for 10,000 and 65,535 Channels; plus the memory a loaded
// item record takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "model/profile_file.h"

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

// One Subject for every 50 Channels; text lengths as a user's profile has them.
std::vector<std::shared_ptr<CProfile>> MakeProfile(int channels) {
  std::vector<std::shared_ptr<CProfile>> records;
  int id = 1;
  int subject = 0;
  int subject_id = 0;
  std::string subject_dir;
  for (int n = 0; n < channels; ++n) {
    if (n % 50 == 0) {
      auto s = std::make_shared<CProfile>(id);
      s->SetParentId(id);
      s->SetKind(kind::kSubject);
      subject_dir = "Subjec" + std::to_string(10 + subject % 90) + "/";
      s->SetSubjectDir(subject_dir);
      s->SetName("Subject " + std::to_string(subject++));
      subject_id = id;
      records.push_back(std::move(s));
      ++id;
    }
    auto c = std::make_shared<CProfile>(id);
    c->SetParentId(subject_id);
    c->SetKind(n % 3 == 0 ? kind::kUnseen : kind::kSeen);
    c->SetSubjectDir(subject_dir);
    c->SetChannelDir("Channe" + std::to_string(n % 1000));
    c->SetVersionTag("00");
    c->SetSourceExt(".html");
    c->SetFileExt(".htm");
    c->SetLastVersionTag("05");
    c->SetName("Example Daily News, section " + std::to_string(n));
    c->SetLocation("http://www.example.com/news/section-" + std::to_string(n) + "/index.html");
    c->SetDescription("Headlines and the latest updates of section " + std::to_string(n));
    c->SetCheckStamp(
        "HTTP/1.0 200 OK\nDate: Tue, 06 May 1997 10:30:00 GMT\nServer: Apache/1.2\n"
        "Last-Modified: Mon, 05 May 1997 18:12:44 GMT\nContent-Length: " +
        std::to_string(8000 + n % 5000) + "\nContent-Type: text/html\n");
    if (n % 5 == 0) c->SetKeywords("\"Chicago Bulls\" OR music* AND jazz");
    if (n % 10 == 0) {
      c->SetUserId("reader" + std::to_string(n));
      c->SetPassword("pass-" + std::to_string(n * 7919));
    }
    if (n % 20 == 0) c->SetLastError("*** Server not responding");
    c->SetCreatedTime(862900000 + n);
    c->SetLastChangeTime(863000000 + n);
    c->SetLastMonitoredTime(863100000 + n);
    c->SetSuccessCount(n % 400);
    c->SetFailureCount(n % 17);
    records.push_back(std::move(c));
    ++id;
  }
  return records;
}

std::size_t RecordCount(int channels) { return channels + (channels + 49) / 50; }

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

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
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
  }
  if (records != RecordCount(static_cast<int>(state.range(0)))) state.SkipWithError("short read");
  SetCounters(state, records, bytes.size());
}

void BM_SaveProfileFile(benchmark::State& state) {
  const auto records = MakeProfile(static_cast<int>(state.range(0)));
  const std::string dir = TempDir();
  const std::string path = dir + "/Marrowv.prf";
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bytes = WriteProfile(records, kBox);
    size = bytes.size();
    if (ReplaceFileAtomically(path, bytes) != 0) state.SkipWithError("save failed");
  }
  SetCounters(state, records.size(), size);
  std::filesystem::remove_all(dir);
}

void BM_LoadProfileFile(benchmark::State& state) {
  const std::string dir = TempDir();
  const std::string path = dir + "/Marrowv.prf";
  const std::string bytes = WriteProfile(MakeProfile(static_cast<int>(state.range(0))), kBox);
  if (ReplaceFileAtomically(path, bytes) != 0) state.SkipWithError("setup failed");
  std::size_t records = 0;
  for (auto _ : state) {
    ProfileReadResult read = ReadProfile(ReadWholeFile(path), kBox);
    records = read.records.size();
    benchmark::DoNotOptimize(read.records.data());
  }
  SetCounters(state, records, bytes.size());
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
std::size_t HeapOf(const std::string& text) {
  static const std::size_t inline_capacity = std::string().capacity();
  return text.capacity() > inline_capacity ? text.capacity() + 1 : 0;
}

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
BENCHMARK(BM_SaveProfileFile)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProfileFile)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedRecordMemory)->Arg(65535)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
