// Highlight page generation for a pair of 1 MB versions, in each view mode.
// Items per second are highlight pages written; bytes per second count both
// version files read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/page_prepare.h"
#include "model/profile.h"
#include "present/highlight_page.h"
#include "support/stand_ins.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// A page of about `bytes` bytes: headings, paragraphs with links and a
// preformatted section now and then. `variant` 1 changes every 10th
// paragraph, drops every 25th and adds one after every 40th.
std::string MakePage(std::size_t bytes, int variant) {
  std::ostringstream page;
  page << "<html><head><title>Benchmark page</title></head><body>\n";
  // The length so far is tested before each paragraph, so a page ends slightly above `bytes`, and
  // the two variants may stop at different paragraph numbers.
  for (int i = 0; static_cast<std::size_t>(page.tellp()) < bytes; ++i) {
    if (i % 50 == 0) page << "<h2>Section " << i / 50 << "</h2>\n";
    // Drops paragraphs 7, 32, 57 and so on. Their numbers end in 7 or 2, so none of them is also
    // due for a revision (3, 13, 23), an addition (11, 51, 91), a heading or a preformatted part.
    if (variant == 1 && i % 25 == 7) continue;
    page << "<p>Paragraph " << i
         << " tells of the tide, the lantern and the harbour; see <a href=\""
         << "story" << i << ".htm\">story " << i << "</a>";
    if (variant == 1 && i % 10 == 3) page << " (revised)";
    page << ".\n";
    if (variant == 1 && i % 40 == 11) page << "<p>An added paragraph after " << i << ".\n";
    if (i % 100 == 99) page << "<pre>\nfixed width line " << i << "\n</pre>\n";
  }
  page << "</body></html>\n";
  return page.str();
}

// Sets up a private cache with two prepared versions of one item: file 00 holds the changed page
// and file 01 the unchanged one. The item is configured first, because Prepare passes it to
// PreparePage.
struct Fixture {
  Fixture() : item(1) {
    std::string pattern = (fs::temp_directory_path() / "tl-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern + "/";
    // Directory, name stem and extension must match the paths used below: Bench00/ + ben000 + 00 +
    // .htm gives Bench00/ben00000.htm.
    item.SetSubjectDir("Bench00/");
    item.SetChannelDir("ben000");
    item.SetFileExt(".htm");
    item.SetName("Benchmark");
    // The generator writes this word just in variant 1, so the changed paragraphs are the ones the
    // keyword can match.
    item.SetKeywords("revised");
    item.SetNewEmphasis(1);
    item.SetDeletedStrikeout(1);
    fs::create_directories(dir + "Cache/Bench00/");
    Prepare(MakePage(1 << 20, 1), 0);
    Prepare(MakePage(1 << 20, 0), 1);
    bytes = fs::file_size(dir + "Cache/Bench00/ben00000.htm") +
            fs::file_size(dir + "Cache/Bench00/ben00001.htm");
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void Prepare(const std::string& page, int n) {
    const std::string retrieved = dir + "web0.htm";
    // The temporary stream is closed at the end of this statement, so the page is written out
    // before PreparePage is called.
    std::ofstream(retrieved, std::ios::binary) << page;
    PreparationRequest request;
    request.retrieved_file_path = retrieved;
    request.new_version_path = dir + "Cache/Bench00/ben0000" + std::to_string(n) + ".htm";
    request.date_text = "1997/05/06 - 10:30 AM";
    request.location = "http://www.example.test/bench/";
    request.file_type = ".htm";
    test::SilentUi ui;
    if (PreparePage(request, item, ui).status != PreparationStatus::kPrepared) std::abort();
  }

  std::string dir;
  CProfile item;
  std::uintmax_t bytes = 0;
};

// Built once, by the first Run and before its timed loop; later benchmarks reuse the same two
// files.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Run(benchmark::State& state, std::string range, bool only_updates, bool include_deleted,
         bool only_relevant) {
  Fixture& fixture = Shared();
  HighlightRequest request;
  request.cache_dir = fixture.dir + "Cache/";
  request.range = std::move(range);
  request.output_path = fixture.dir + "out.htm";
  request.only_updates = only_updates;
  request.include_deleted = include_deleted;
  request.only_relevant = only_relevant;
  for (auto _ : state) {
    if (!GenerateHighlightPage(fixture.item, request)) {
      state.SkipWithError("generation failed");
      // SkipWithError only marks the run as failed, so the loop has to be left by hand.
      break;
    }
  }
  // The relevant view is counted as reading one version, taken as half of the two files' total.
  const std::uintmax_t read = request.range == kShowRelevant ? fixture.bytes / 2 : fixture.bytes;
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
}

void BM_OnlyUpdates(benchmark::State& state) { Run(state, "", true, true, false); }
void BM_HighlightedUpdates(benchmark::State& state) { Run(state, "", false, true, false); }
void BM_AllUpdates(benchmark::State& state) { Run(state, "01", true, true, false); }
void BM_ShowRelevant(benchmark::State& state) {
  Run(state, std::string(kShowRelevant), false, false, true);
}

BENCHMARK(BM_OnlyUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightedUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowRelevant)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
