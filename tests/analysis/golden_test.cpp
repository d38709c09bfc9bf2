// Every page of the corpus is prepared and its version file compared byte for
// byte with the checked-in one, so that any change of the stored format shows
// up here. Set TL_UPDATE_GOLDEN=1 to rewrite the expected files after an
// intended change, and review the diff.

#include <cstdlib>
#include <filesystem>

#include "prepare_fixture.h"

namespace tl::test {
namespace {

// The page name selects the input under pages/, and its stem selects the two expected files under
// versions/. The type is passed to the preparation separately and is not derived from the name.
struct GoldenCase {
  const char* page;
  const char* type;
  const char* location;
  const char* keywords;
  int kind;
};

// Stems must be unique, because the expected files and the test name are both built from the stem:
// a second page called news.txt would share news.htm and news.links with the first row.
const GoldenCase kCases[] = {
    {"news.htm", ".htm", "http://www.example.test/news/index.htm", "Kansas AND NOT city", 7},
    {"frames.htm", ".htm", "http://www.example.test/shop/frames.htm", "", 4},
    {"crlf.htm", ".htm", "http://www.example.test/crlf.htm", "", 7},
    {"plain.htm", ".htm", "http://www.example.test", "changes", 7},
    {"notes.txt", ".txt", "http://www.example.test/notes.txt", "kansas OR printer", 7},
    {"zlib_how.htm", ".htm", "http://www.example.test/zlib/zlib_how.html", "deflate* inflate", 3},
    {"libffi_basics.htm", ".htm", "http://www.example.test/libffi/The-Basics.html", "", 7},
};

class GoldenVersion : public PrepareFixture, public ::testing::WithParamInterface<GoldenCase> {};

// Ends every line with a line feed, the last one too, and gives an empty string for no lines. A
// page without links therefore has an outcome that stops right after its title line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST_P(GoldenVersion, MatchesTheStoredVersion) {
  const GoldenCase& c = GetParam();
  const std::string pages = std::string(TL_TEST_DATA_DIR) + "pages/";
  const std::string versions = std::string(TL_TEST_DATA_DIR) + "versions/";
  item.SetKind(c.kind);
  item.SetKeywords(c.keywords);
  item.SetChangeThreshold(3);
  request.location = c.location;
  request.collect_links = true;

  const auto result = Prepare(ReadFile(pages + c.page), c.type);
  // Stops here on failure, so an update run can't overwrite the expected files with the result of
  // a failed preparation.
  ASSERT_EQ(result.status, PreparationStatus::kPrepared);
  const std::string stem = std::filesystem::path(c.page).stem().string();
  // The stored version is .htm whatever the page's own type: notes.txt is compared with notes.htm.
  const std::string expected_version = versions + stem + ".htm";
  const std::string expected_links = versions + stem + ".links";
  const std::string outcome = std::string(result.relevant ? "relevant" : "not relevant") +
                              "\ntitle: " + result.title + "\n" + Joined(result.links);
  // Only the presence of the variable counts, so even a value of 0 rewrites the files. The
  // comparisons below then read back what was just written.
  if (std::getenv("TL_UPDATE_GOLDEN")) {
    WriteFile(expected_version, Version());
    WriteFile(expected_links, outcome);
  }
  ASSERT_TRUE(std::filesystem::exists(expected_version)) << expected_version;
  EXPECT_EQ(Version(), ReadFile(expected_version)) << "version of " << c.page;
  EXPECT_EQ(outcome, ReadFile(expected_links)) << "links of " << c.page;
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenVersion, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) {
                           // The test framework accepts only letters, digits and underscores in
                           // these names, so everything else becomes an underscore.
                           std::string name = std::filesystem::path(param_info.param.page).stem();
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tl::test
