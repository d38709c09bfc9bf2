// Highlight pages of real-world pages against checked-in expectations. For
// every page of the analysis corpus (tests/data/pages/) there is a modified
// copy in tests/data/highlight/ (a paragraph changed, one deleted, one
// added); the expected pages of the three update views lie beside it.
// Set TL_UPDATE_GOLDEN=1 to rewrite the expectations after a deliberate
// change of the format, and review the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "present/highlight_page.h"
#include "present/version_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

const fs::path kPages = fs::path(TL_TEST_DATA_DIR) / "pages";
const fs::path kGolden = fs::path(TL_TEST_DATA_DIR) / "highlight";
constexpr std::string_view kModified = ".modified";

struct Golden {
  fs::path original;
  fs::path modified;
  std::string stem;
};

// Each modified copy "<stem>.modified<ext>" with its original "<stem><ext>".
std::vector<Golden> Corpus() {
  std::vector<Golden> out;
  if (!fs::exists(kGolden)) return out;
  for (const auto& entry : fs::directory_iterator(kGolden)) {
    const std::string name = entry.path().filename().string();
    const auto at = name.find(kModified);
    if (at == std::string::npos) continue;
    const std::string stem = name.substr(0, at);
    const std::string ext = name.substr(at + kModified.size());
    out.push_back({kPages / (stem + ext), entry.path(), stem});
  }
  std::sort(out.begin(), out.end(),
            [](const Golden& a, const Golden& b) { return a.stem < b.stem; });
  return out;
}

void Check(const fs::path& expected_path, const std::string& actual) {
  if (std::getenv("TL_UPDATE_GOLDEN")) {
    test::WriteFile(expected_path, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing";
  EXPECT_TRUE(ReadFile(expected_path) == actual)
      << expected_path << " differs from the generated page; run with TL_UPDATE_GOLDEN=1 "
      << "to see the difference";
}

TEST(HighlightGolden, CorpusPagesInTheThreeViews) {
  const std::vector<Golden> corpus = Corpus();
  ASSERT_FALSE(corpus.empty()) << "no modified pages in " << kGolden;
  for (const Golden& page : corpus) {
    SCOPED_TRACE(page.stem);
    ASSERT_TRUE(fs::exists(page.original)) << page.original;
    test::Sandbox sandbox;
    const std::string cache = sandbox.dir() + "Cache/";
    CProfile item(1);  // the presentation a new Channel gets
    item.SetSubjectDir("Golden00/");
    item.SetChannelDir("gol000");
    item.SetFileExt(".htm");
    item.SetName(page.stem);
    const std::string type = page.original.extension() == ".txt" ? ".txt" : ".htm";
    const std::string original = ReadFile(page.original);
    const std::string modified = ReadFile(page.modified);
    // 00 the modified page, 01 the original, 02 the modified page again.
    test::WriteVersion(sandbox, cache, item, 0, modified, test::DateOf(0), type);
    test::WriteVersion(sandbox, cache, item, 1, original, test::DateOf(1), type);
    test::WriteVersion(sandbox, cache, item, 2, modified, test::DateOf(2), type);

    struct View {
      const char* file;
      std::string range;
      bool only_updates;
    };
    for (const View& view : {View{"DiffOnly.htm", "", true}, View{"Highlite.htm", "", false},
                             View{"DiffAll.htm", "02", true}}) {
      SCOPED_TRACE(view.file);
      HighlightRequest request;
      request.cache_dir = cache;
      request.range = view.range;
      request.output_path = sandbox.dir() + view.file;
      request.only_updates = view.only_updates;
      request.include_deleted = true;
      ASSERT_TRUE(GenerateHighlightPage(item, request));
      Check(kGolden / (page.stem + "." + view.file), ReadFile(request.output_path));
    }
  }
}

}  // namespace
}  // namespace tl
