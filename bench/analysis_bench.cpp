// Page preparation throughput (MB/s of retrieved page) on the test corpus and
// on a generated 5 MB page, with and without keywords, next to a plain copy
// of the same bytes, the floor no preparation can beat; and the percentage
// of change per pair of version files.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/page_prepare.h"
#include "analysis/version_compare.h"
#include "support/stand_ins.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tl-analysis-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
  }
  ~Scratch() {
    // With an error_code, remove_all reports a failure instead of throwing, which would end the
    // program from inside a destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// Built at the first call and removed with its contents at normal exit, so the benchmarks here
// write into one directory and reuse its file names.
Scratch& Work() {
  static Scratch scratch;
  return scratch;
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Page {
  fs::path path;
  std::string type;
  std::size_t size;
};

const std::vector<Page>& Corpus() {
  static const std::vector<Page> pages = [] {
    std::vector<Page> found;
    // Found from this source file's path as it was at compile time, so the source tree must still
    // be there when the benchmark runs; directory_iterator throws if the folder is missing.
    const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "tests/data/pages";
    for (const auto& entry : fs::directory_iterator(source)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".htm" && ext != ".txt") continue;
      found.push_back({entry.path(), ext, static_cast<std::size_t>(entry.file_size())});
    }
    return found;
  }();
  return pages;
}

// A page like a long news or archive page: headings, paragraphs with inline
// markup and links, tables, comments and a script.
const Page& GeneratedPage() {
  // The fixed seed, with plain % instead of a library distribution, gives the same page text in
  // each run, so results can be compared between runs.
  static const Page page = [] {
    std::mt19937 random(7);
    const char* words[] = {"river",  "council", "bridge", "weather", "Kansas", "city",
                           "market", "report",  "school", "music",   "jazz",   "season"};
    auto sentence = [&](std::string& out, int count) {
      for (int i = 0; i < count; ++i) {
        out += words[random() % 12];
        out += i + 1 < count ? ' ' : '.';
      }
    };
    std::string html =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n<html><head><title>Archive</title>\n"
        "<script><!--\nfunction f(a, b) { return a < b; }\n// --></script></head>\n<body>\n";
    // The size is tested before each article, so the last one overshoots: the page ends a little
    // above 5 * 1024 * 1024 = 5,242,880 bytes.
    for (int article = 0; html.size() < 5 * 1024 * 1024; ++article) {
      html += "<h2>";
      sentence(html, 4);
      html += "</h2>\n<p>";
      for (int line = 0; line < 6; ++line) {
        sentence(html, 12);
        html += line == 2 ? " <a href=\"story" + std::to_string(article) + ".htm\">more</a>\n"
                          : " <b>news</b>\n";
      }
      // Picture names repeat after 50 articles while link names don't: article 120 links to
      // story120.htm but shows pic20.gif.
      html += "<br>\n<img src=\"pic" + std::to_string(article % 50) + ".gif\" alt=\"\">\n";
      html += "<!-- article " + std::to_string(article) + " -->\n";
      html += "<table><tr><td>" + std::to_string(random() % 1000) + "</td><td>";
      sentence(html, 3);
      html += "</td></tr></table>\n";
    }
    html += "</body></html>\n";
    const fs::path path = Work().dir / "generated.htm";
    WriteAll(path, html);
    return Page{path, ".htm", html.size()};
  }();
  return page;
}

// Like the update worker, which renames or deletes the preparation file after
// every update, each run writes files that do not exist yet (rewriting an
// existing file would also make ext4 flush it at close).
bool Prepare(const Page& page, const tl::CProfile& item, tl::test::SilentUi& ui) {
  ::unlink((Work().dir / "tmp0.htm").c_str());
  tl::PreparationRequest request;
  request.retrieved_file_path = page.path.string();
  request.new_version_path = (Work().dir / "tmp0.htm").string();
  request.date_text = "1997/05/02 - 10:30 AM";
  request.location = "http://www.example.test/news/index.htm";
  request.file_type = page.type;
  request.collect_links = true;
  return tl::PreparePage(request, item, ui).status == tl::PreparationStatus::kPrepared;
}

// Without keywords the item keeps its default search settings, so the two runs of each benchmark
// differ just in the keyword query and the title and comment search.
void ConfigureItem(tl::CProfile& item, bool keywords) {
  item.SetName("Bench");
  item.SetKind(tl::kind::kUnseen);
  if (keywords) {
    item.SetKeywords("\"Kansas city\" OR music* AND NOT jazz OR bridge");
    item.SetSearchTitle(1);
    item.SetSearchComments(1);
  }
}

void BM_PrepareCorpus(benchmark::State& state) {
  tl::CProfile item(1);
  ConfigureItem(item, state.range(0) != 0);
  tl::test::SilentUi ui;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const Page& page : Corpus()) {
      if (!Prepare(page, item, ui)) state.SkipWithError("preparation failed");
      // Sizes differ from page to page, so they are summed here; the figure counts retrieved
      // bytes, not the bytes written.
      bytes += page.size;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PrepareCorpus)->ArgName("keywords")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PrepareGenerated5MB(benchmark::State& state) {
  tl::CProfile item(1);
  ConfigureItem(item, state.range(0) != 0);
  tl::test::SilentUi ui;
  // Fetched before the timed loop, because the first call builds the page and writes it to disk.
  const Page& page = GeneratedPage();
  for (auto _ : state)
    if (!Prepare(page, item, ui)) state.SkipWithError("preparation failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size));
}
BENCHMARK(BM_PrepareGenerated5MB)
    ->ArgName("keywords")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The floor: read the page and write the same bytes to a new file.
void CopyFile(const fs::path& from, const fs::path& to) {
  ::unlink(to.c_str());
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Static keeps the 64 KiB off the stack and reuses it between calls; two threads must therefore
  // not copy at once.
  static char buffer[64 * 1024];
  ssize_t got;
  while ((got = ::read(in, buffer, sizeof buffer)) > 0)
    if (::write(out, buffer, static_cast<std::size_t>(got)) != got) std::abort();
  ::close(in);
  ::close(out);
}

// Counts the same pages and bytes as BM_PrepareCorpus, so the two throughput figures compare
// directly.
void BM_PlainCopyCorpus(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const Page& page : Corpus()) {
      CopyFile(page.path, Work().dir / "copy.htm");
      bytes += page.size;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainCopyCorpus)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyGenerated5MB(benchmark::State& state) {
  const Page& page = GeneratedPage();
  for (auto _ : state) CopyFile(page.path, Work().dir / "copy.htm");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size));
}
BENCHMARK(BM_PlainCopyGenerated5MB)->Unit(benchmark::kMillisecond);

// Two versions of a page of `blocks` blocks in which every tenth block changed.
std::pair<std::string, std::string> VersionPair(int blocks) {
  std::string older = "<!--";
  std::string newer = "<!--";
  for (int i = 0; i < blocks; ++i) {
    // Twenty numbers go on a line: the first has no separator, and numbers 20, 40 and so on start
    // a new line after the comma.
    const std::string sep = i == 0 ? "" : (i % 20 == 0 ? ",\n" : ",");
    older += sep + std::to_string(1000 + i * 37);
    // Block 10 is 1370 in the older list and 1375 in the newer one. Numbers lie 37 apart, so
    // adding 5 never hits another block's number and a changed block has no equal in the other
    // version.
    newer += sep + std::to_string(1000 + i * 37 + (i % 10 == 0 ? 5 : 0));
  }
  older += "-->\n<html>...</html>\n";
  newer += "-->\n<html>...</html>\n";
  return {older, newer};
}

// Both versions are built before the loop and passed as strings, so building them is not timed;
// items per second are whole comparisons.
void BM_PercentChangeInMemory(benchmark::State& state) {
  const auto [older, newer] = VersionPair(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tl::PercentChange(older, newer));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PercentChangeInMemory)->ArgName("blocks")->Arg(50)->Arg(1000);

// Reads both lists and pairs them without asking for a percentage. The lists are declared inside
// the loop, so each round starts with empty ones and its time includes freeing them.
void BM_ReadAndPairBlocks(benchmark::State& state) {
  const auto [older, newer] = VersionPair(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tl::BlockList newer_list;
    tl::BlockList older_list;
    tl::ReadBlockList(newer, newer_list);
    tl::ReadBlockList(older, older_list);
    tl::PairBlocks(newer_list, older_list);
    benchmark::DoNotOptimize(newer_list.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAndPairBlocks)->ArgName("blocks")->Arg(50)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
