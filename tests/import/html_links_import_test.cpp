// The links of an HTML file: one Subject named by the title, one Channel per
// http location.
#include <gtest/gtest.h>

#include "import/bookmark_import.h"
#include "import/import_fixture.h"

namespace tl {
namespace {

using test::WriteFile;

class HtmlLinksImportTest : public test::ImportTest {};

TEST_F(HtmlLinksImportTest, EachHttpLinkOnceUnderTheTitle) {
  auto result = ImportHtmlLinks(doc, Data("bookmarks/links.html"));
  EXPECT_EQ(result.outcome, ImportOutcome::kRead);
  EXPECT_TRUE(ui.texts().empty());
  ExpectItems({
      {0, 0, "Music Links", "", "MusicL00/", ""},
      {1, 0, "Jazz", "http://jazz.test/", "MusicL00/", "Jaz000"},
      {2, 0, "Blues", "http://blues.test/", "MusicL00/", "Blu000"},
      {3, 0, "http://cover.test/", "http://cover.test/", "MusicL00/", "htt000"},
      {4, 0, "Single quotes", "http://single.test/", "MusicL00/", "Sin000"},
      {5, 0, "Bare", "http://bare.test/list.txt", "MusicL00/", "Bar000"},
      {6, 0, "Second on the line", "http://second.test/", "MusicL00/", "Sec000"},
  });
}

TEST_F(HtmlLinksImportTest, SubjectNameFromTheTitleLine) {
  const std::string path = (sandbox / "page.html").string();
  // Without a title the Subject is named after the path, and the name is cut to 79 characters.
  const std::string untitled = std::string("Imported Links from " + path).substr(0, 79);
  const std::string link = "<a href=\"http://a.test/\">A</a>\n";
  struct Case {
    std::string html;
    std::string subject;  // empty: nothing is made
    // Counts the Subject too: 2 is a Subject with one Channel, 1 a Subject alone.
    std::size_t items;
  };
  // A title left open ends with its line. Whichever comes first, title or link, settles the
  // Subject: in the fifth case the link does, so the Subject is made under the untitled name and
  // the later title changes nothing. A file with only an ftp link makes no Subject at all, yet
  // counts as read.
  for (const Case& c : std::vector<Case>{
           {"<title></title>\n" + link, untitled, 2},
           {"<TITLE>Upper</TITLE>\n" + link + "<title>Second</title>\n", "Upper", 2},
           {"<title>Mixed</TITLE>\n", "Mixed", 1},  // a title alone still makes its Subject
           {"<title>Runs on\n</title>\n" + link, "Runs on", 2},
           {link + "<title>Too late</title>\n", untitled, 2},
           {"<p>Nothing to take\n<a href=\"ftp://f.test/\">F</a>\n", "", 0},
       }) {
    SCOPED_TRACE(c.html);
    // The cases share one document, so the items of the case before are removed; the checks below
    // go by result.created, not by fixed Ids.
    for (const auto& item : doc.Items()) doc.RemoveItem(item->GetId());
    WriteFile(path, c.html);
    auto result = ImportHtmlLinks(doc, path);
    EXPECT_EQ(result.outcome, ImportOutcome::kRead);
    ASSERT_EQ(result.created.size(), c.items);
    if (c.items > 0) {
      EXPECT_EQ(doc.FindItem(result.created[0])->GetName(), c.subject);
    }
    if (c.items > 1) {
      EXPECT_EQ(doc.FindItem(result.created[1])->GetParentId(), result.created[0]);
    }
  }
}

// Unlike ImportNetscapeBookmarks, which shows a message for a missing file, this import reports it
// only through the outcome.
TEST_F(HtmlLinksImportTest, UnreadableFileDoesNothingAndSaysNothing) {
  auto result = ImportHtmlLinks(doc, (sandbox / "missing.html").string());
  EXPECT_EQ(result.outcome, ImportOutcome::kUnreadable);
  EXPECT_EQ(doc.ItemCount(), 0u);
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_TRUE(sink.All<MsgInsertItem>().empty());
}

}  // namespace
}  // namespace tl
