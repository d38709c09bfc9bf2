/*
 * Writes small page versions into a sandbox cache, lets GenerateHighlightPage compare them and
 * checks the HTML it produces, in many cases byte for byte. The fixture's Versions stores the
 * pages under their version numbers, Style sets the item's highlight options, and Generate runs
 * one request and returns the output file's text. Most tests then cut off the head of the page
 * with Body and compare what follows the date line. Versions must come before Generate, since the
 * request names a cache directory and not the pages themselves. The failure test builds its
 * requests itself, because Generate expects success.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/highlight_page.h"
#include "present/version_fixture.h"
#include "support/sandbox.h"

namespace tl {
namespace {

using test::ReadFile;

// Opens the table around new text when border, background and emphasis are all on. The font tag
// comes with the background and is absent without it.
constexpr const char* kNewTable =
    "<table bgcolor=\"#FFFFCC\" border=2><font color=#000000><tr><td><STRONG>\n";
// Deleted text gets another colour, a thinner border and STRIKE in place of STRONG.
constexpr const char* kDeletedTable =
    "<table bgcolor=\"#CCFFFF\" border=1><font color=#000000><tr><td><STRIKE>\n";
// Fits tables that have a background, because it also ends the font tag. A table without one ends
// in "</td></tr></table>".
constexpr const char* kTableEnd = "</td></tr></font></table>\n";

std::string Page(const std::string& body) {
  return "<html><head><title>News</title></head><body>\n" + body + "</body></html>\n";
}

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The sandbox must stay the first member, because the cache path is built from it in the
// constructor's initializer list.
class HighlightTest : public ::testing::Test {
 protected:
  HighlightTest() : item(1), cache(sandbox.dir() + "Cache/") {
    item.SetSubjectDir("Subj00/");
    item.SetChannelDir("abc000");
    item.SetFileExt(".htm");
    item.SetName("News");
    item.SetChangeThreshold(0);
    // Everything on is the style that kNewTable and kDeletedTable describe.
    Style(true, true, true, true, true, true);
  }

  void Style(bool new_border, bool new_background, bool new_emphasis, bool deleted_border,
             bool deleted_background, bool deleted_strikeout) {
    item.SetNewBorder(new_border);
    item.SetNewBackground(new_background);
    item.SetNewEmphasis(new_emphasis);
    item.SetDeletedBorder(deleted_border);
    item.SetDeletedBackground(deleted_background);
    item.SetDeletedStrikeout(deleted_strikeout);
  }

  // Versions 00, 01, ... from the pages, newest first.
  void Versions(const std::vector<std::string>& pages) {
    // The index serves as version number and as date. DateOf(0) reads 1997/05/01 and DateOf(1)
    // reads 1997/05/02, so the number, not the date, decides which version is newer.
    for (std::size_t n = 0; n < pages.size(); ++n)
      test::WriteVersion(sandbox, cache, item, static_cast<int>(n), pages[n],
                         test::DateOf(static_cast<int>(n)));
  }

  // An empty range compares version 00 with 01. A two-digit range goes on pair by pair down to
  // that version, and kShowRelevant looks at a single version.
  std::string Generate(bool only_updates, bool include_deleted, std::string range = "",
                       bool only_relevant = false) {
    HighlightRequest request;
    request.cache_dir = cache;
    request.range = std::move(range);
    request.output_path = sandbox.dir() + "out.htm";
    request.only_updates = only_updates;
    request.include_deleted = include_deleted;
    request.only_relevant = only_relevant;
    EXPECT_TRUE(GenerateHighlightPage(item, request));
    return ReadFile(request.output_path);
  }

  // What follows the first date line.
  static std::string Body(const std::string& out) {
    // The head of the page, up to and including the first date line, is dropped. The text given
    // when there is none makes a comparison fail with a readable cause.
    const std::string date_line_end = "<p ALIGN=LEFT>\n\n";
    const auto at = out.find(date_line_end);
    return at == std::string::npos ? "(no date line)" : out.substr(at + date_line_end.size());
  }

  test::Sandbox sandbox;
  CProfile item;
  std::string cache;
};

// The number in the markers goes with the block's text: an unchanged paragraph has the same one in
// both versions, a revised one has another.
const std::string kFirst = "<!--mV1068-->First paragraph.\n<!--/mV1068-->";
const std::string kSecond = "<!--mV1120-->Second paragraph.\n<!--/mV1120-->";
const std::string kRevised = "<!--mV1662-->Second paragraph, revised.\n<!--/mV1662-->";
const std::string kThird = "<!--mV1055-->Third paragraph.\n<!--/mV1055-->";

const std::string kOldThree =
    Page("<p>First paragraph.\n<p>Second paragraph.\n<p>Third paragraph.\n");
const std::string kNewThree =
    Page("<p>First paragraph.\n<p>Second paragraph, revised.\n<p>Third paragraph.\n");

TEST_F(HighlightTest, ChangedParagraphInWholePage) {
  Versions({kNewThree, kOldThree});
  // The deleted paragraph stands where it stood in the older version: before
  // the block that followed it there.
  EXPECT_EQ(Body(Generate(false, true)), "\n\n\n<p>" + kFirst + "<p>" + kNewTable + kRevised +
                                             kTableEnd + kDeletedTable + kSecond + kTableEnd +
                                             "<p>" + kThird + "</body></html>\n<HR> \n \n");
}

TEST_F(HighlightTest, ChangedParagraphInOnlyUpdates) {
  Versions({kNewThree, kOldThree});
  // The comment block describes the newer version. BASE HREF names the directory of its address,
  // so relative links in the copied page still lead to the site. The date line gives the newer
  // version first, and the unchanged paragraphs and the page's own "<p>" tags are left out.
  const std::string expected =
      "\n"
      "\n<!- - - - - - Vantorell Tidelantern - - - - - -\n"
      "      Name: News\n"
      "      Date: 1997/05/01 - 10:30 AM\n"
      "  Location: http://www.example.test/news/index.htm\n"
      "-->\n\n"
      "<BASE HREF=\"http://www.example.test/news/\">\n"
      "<html><head><title>News</title></head><body>\n"
      "<!--Marrowvane Start-->\n"
      "<TABLE WIDTH=100%><TR><TD></TD><TD ALIGN=RIGHT>\n"
      "</TD></TR><TR><TD ALIGN=LEFT><B>Go to:  </B><A "
      "HREF=\"http://www.example.test/news/index.htm\">News</A></TD>\n"
      "<!--Marrowvane NextChange--></TD><TR></TABLE><HR>\n"
      "<!--Marrowvane End-->\n"
      "\n<p ALIGN=RIGHT><FONT SIZE=-1>1997/05/01 - 10:30 AM</FONT> -- <FONT SIZE=-1>1997/05/02 "
      "- 10:30 AM</FONT><p ALIGN=LEFT>\n\n" +
      std::string(kNewTable) + kRevised + kTableEnd + kDeletedTable + kSecond + kTableEnd +
      "<HR> \n \n";
  EXPECT_EQ(Generate(true, true), expected);
  // Without the deleted text only the new table is left.
  EXPECT_EQ(Body(Generate(true, false)), kNewTable + kRevised + kTableEnd + "<HR> \n \n");
}

TEST_F(HighlightTest, ConsecutiveNewParagraphsAndGrouping) {
  const std::string a = "<!--mV474-->New one.\n<!--/mV474-->";
  const std::string b = "<!--mV498-->New two.\n<!--/mV498-->";
  const std::string c = "<!--mV624-->New three.\n<!--/mV624-->";
  // Three new paragraphs stand side by side between two unchanged ones, so whether they share a
  // table depends on the grouping option alone.
  Versions({Page("<p>First paragraph.\n<p>New one.\n<p>New two.\n<p>New three.\n<p>Third "
                 "paragraph.\n"),
            Page("<p>First paragraph.\n<p>Third paragraph.\n")});

  // Grouping puts neighbouring new blocks into one table with "<BR>" between them.
  item.SetGroupChanges(1);
  EXPECT_EQ(Body(Generate(true, true)),
            kNewTable + a + "<BR>" + b + "<BR>" + c + kTableEnd + "<HR> \n \n");
  // In the whole page the text between grouped blocks joins the table.
  EXPECT_EQ(Body(Generate(false, true)), "\n\n\n<p>" + kFirst + "<p>" + kNewTable + a + "<p><BR>" +
                                             b + "<p><BR>" + c + kTableEnd + "<p>" + kThird +
                                             "</body></html>\n<HR> \n \n");

  // Without grouping the same three blocks get a table each and no "<BR>".
  item.SetGroupChanges(0);
  EXPECT_EQ(Body(Generate(true, true)), kNewTable + a + kTableEnd + kNewTable + b + kTableEnd +
                                            kNewTable + c + kTableEnd + "<HR> \n \n");
}

TEST_F(HighlightTest, NewBlockStyles) {
  // The new paragraph is the last block, so the pair's end closes its table.
  Versions({Page("<p>First paragraph.\n<p>Second paragraph, revised.\n"),
            Page("<p>First paragraph.\n")});
  struct Case {
    const char* name;
    bool border, background, emphasis;
    std::string start, end;
  };
  // The two spaces in "<table  border" are part of the expected output: the background attribute
  // stands between them when it is on. A border that is off is written as 0, not left out, and
  // with all three options off no table appears at all.
  const std::vector<Case> cases = {
      {"emphasis only", false, false, true, "<table  border=0><tr><td><STRONG>\n",
       "</td></tr></table>\n"},
      {"border only", true, false, false, "<table  border=2><tr><td>\n", "</td></tr></table>\n"},
      {"background only", false, true, false,
       "<table bgcolor=\"#FFFFCC\" border=0><font color=#000000><tr><td>\n",
       "</td></tr></font></table>\n"},
      {"none", false, false, false, "", ""},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // Changes the style of new blocks and leaves the deleted one fully on. It has no effect on the
    // output here, as nothing was deleted.
    Style(test_case.border, test_case.background, test_case.emphasis, true, true, true);
    EXPECT_EQ(Body(Generate(true, false)),
              test_case.start + kRevised + test_case.end + "<HR> \n \n");
    // The whole page uses the same table text as the view with only the updates.
    const std::string whole = Body(Generate(false, false));
    EXPECT_EQ(whole, "\n\n\n<p>" + kFirst + "<p>" + test_case.start + kRevised + test_case.end +
                         "</body></html>\n<HR> \n \n");
  }
}

TEST_F(HighlightTest, DeletedBlockStyles) {
  // The middle paragraph is missing from the newer version and nothing replaces it, so the output
  // holds deleted text alone.
  Versions({Page("<p>First paragraph.\n<p>Third paragraph.\n"), kOldThree});
  Style(true, true, true, false, false, true);
  EXPECT_EQ(Body(Generate(true, true)),
            "<table  border=0><tr><td><STRIKE>\n" + kSecond + "</td></tr></table>\n<HR> \n \n");
  // With its three options off, a deleted block is still shown, as bare text without a table.
  Style(true, true, true, false, false, false);
  EXPECT_EQ(Body(Generate(true, true)), kSecond + "<HR> \n \n");
}

TEST_F(HighlightTest, HighlightInsidePreformattedText) {
  const std::string one = "<!--mV608-->Fixed one.\n<!--/mV608-->";
  const std::string two = "<!--mV632-->Fixed two.\n<!--/mV632-->";
  const std::string two_revised = "<!--mV1174-->Fixed two, revised.\n<!--/mV1174-->";
  const std::string three = "<!--mV758-->Fixed three.\n<!--/mV758-->";
  // The "<hr>" tags part the preformatted text into three blocks, so a change touches one of them
  // and leaves its neighbours inside the same PRE element.
  const std::string old_page = Page("<pre>Fixed one.\n<hr>Fixed two.\n<hr>Fixed three.\n</pre>\n");

  Versions(
      {Page("<pre>Fixed one.\n<hr>Fixed two, revised.\n<hr>Fixed three.\n</pre>\n"), old_page});
  // The element is ended before the table, repeated in the cell and, in the
  // whole page, again after the table.
  EXPECT_EQ(Body(Generate(false, false)), "\n\n\n<pre>" + one + "<hr></PRE>" + kNewTable + "<PRE>" +
                                              two_revised + kTableEnd + "<PRE><hr>" + three +
                                              "</pre>\n</body></html>\n<HR> \n \n");
  // In this view no PRE is opened again after the table, since no page text follows that would
  // need it.
  EXPECT_EQ(Body(Generate(true, false)),
            "</PRE>" + std::string(kNewTable) + "<PRE>" + two_revised + kTableEnd + "<HR> \n \n");

  // A deleted block inside the element ends it the same way, and the newer
  // page's element is taken up again after the table.
  Versions({Page("<pre>Fixed one.\n<hr>Fixed three.\n</pre>\n"), old_page});
  // The element was open in the newer page at this point, so it is ended before the table although
  // the block comes from the older one.
  EXPECT_EQ(Body(Generate(false, true)), "\n\n\n<pre>" + one + "</PRE>" + kDeletedTable + "<PRE>" +
                                             two + kTableEnd + "<PRE><hr>" + three +
                                             "</pre>\n</body></html>\n<HR> \n \n");
}

TEST_F(HighlightTest, FirstBlockHoldingTheHeader) {
  // In a text page the header opens the first paragraph, and in a page that
  // begins with a link it sits inside the link's block (whose link then
  // shows with the prefix): the block has begun before the prefix ends and
  // must still be found, and so must every block after it.
  struct Case {
    const char* name;
    // The text fields stay empty for the link page, which skips the position checks and leaves the
    // count of tables to judge it.
    std::string type, newer, older, new_text, old_text;
  };
  const std::vector<Case> cases = {
      {"text page", ".txt", "First para, revised.\n\nSecond para.\n",
       "First para.\n\nSecond para.\n", "First para, revised.", "First para."},
      {"link first", ".htm", "<a href=\"b.htm\">Home</a><p>Text.\n",
       "<a href=\"a.htm\">Home</a><p>Text.\n", "", ""},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    test::WriteVersion(sandbox, cache, item, 0, test_case.newer, test::DateOf(0), test_case.type);
    test::WriteVersion(sandbox, cache, item, 1, test_case.older, test::DateOf(1), test_case.type);
    const std::string body = Body(Generate(true, true));
    const auto new_table = body.find(kNewTable);
    const auto deleted_table = body.find(kDeletedTable);
    ASSERT_NE(new_table, std::string::npos) << body;
    ASSERT_NE(deleted_table, std::string::npos) << body;
    // One table for the new block and one for the deleted one. A third would mean that an
    // unchanged block had been taken for a change.
    EXPECT_EQ(Count(body, "<table"), 2u) << body;
    if (!test_case.new_text.empty()) {
      // The search starts at the table, so the same words earlier in the page cannot satisfy it.
      EXPECT_NE(body.find(test_case.new_text, new_table), std::string::npos);
      EXPECT_LT(body.find(test_case.new_text, new_table), deleted_table);
      EXPECT_NE(body.find(test_case.old_text, deleted_table), std::string::npos);
    }
    // The rest of the page was found as well.
    EXPECT_NE(Generate(false, true).find(test_case.type == ".txt" ? "Second para." : "Text."),
              std::string::npos);
  }
}

// Blocks are matched by their content and not by their place: the third paragraph moves to the
// front and still counts as unchanged.
TEST_F(HighlightTest, MovedBlocksAreNotHighlighted) {
  Versions({Page("<p>Third paragraph.\n<p>First paragraph.\n<p>Second paragraph.\n"), kOldThree});
  const std::string whole = Generate(false, true);
  EXPECT_EQ(whole.find("<table"), std::string::npos);
  EXPECT_NE(whole.find("Third paragraph."), std::string::npos);
  // A pair without changes still gets its closing rule, but nothing before it.
  EXPECT_EQ(Body(Generate(true, true)), "<HR> \n \n");
}

TEST_F(HighlightTest, AllUpdatesDownToTheOldestVersion) {
  // The names count against the version numbers: "Version three." is stored as 00, the newest, and
  // "Version zero." as 03, the oldest.
  Versions({Page("<p>Version three.\n"), Page("<p>Version two.\n"), Page("<p>Version one.\n"),
            Page("<p>Version zero.\n")});
  // The range 03 gives three sections, for the pairs 00 with 01, 01 with 02 and 02 with 03. They
  // share a single page head.
  const std::string out = Generate(true, true, "03");
  EXPECT_EQ(Count(out, "<BASE HREF="), 1u);
  EXPECT_EQ(Count(out, "<HR> \n \n"), 3u);
  // A date line names both versions of its pair, so these searches find the start of the three
  // sections.
  const auto first = out.find(test::DateOf(0) + "</FONT> -- <FONT SIZE=-1>" + test::DateOf(1));
  const auto second = out.find(test::DateOf(1) + "</FONT> -- <FONT SIZE=-1>" + test::DateOf(2));
  const auto third = out.find(test::DateOf(2) + "</FONT> -- <FONT SIZE=-1>" + test::DateOf(3));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // Each section shows its own pair: new text of the newer, deleted of the older.
  const std::string last_section = out.substr(third);
  EXPECT_NE(last_section.find("Version one."), std::string::npos);
  EXPECT_NE(last_section.find("Version zero."), std::string::npos);
  // That text is version 01, which is not part of the last pair.
  EXPECT_EQ(last_section.find("Version two."), std::string::npos);
  EXPECT_NE(out.find("Version three."), std::string::npos);
}

TEST_F(HighlightTest, ShowRelevantMarksTheRelevantBlocksOfOneVersion) {
  item.SetKeywords("gamma");
  // One version is enough, because relevance is decided by the keywords and not by a comparison.
  // The keyword "gamma" matches "Gamma", so case does not matter.
  Versions({Page("<p>Alpha paragraph.\n<p>Gamma paragraph.\n")});
  const std::string only = Generate(true, true, std::string(kShowRelevant), true);
  // The dash joins the two dates of a pair. With one version there is no second date to join.
  EXPECT_EQ(only.find(" -- "), std::string::npos);
  const std::string body = Body(only);
  EXPECT_EQ(body.find("Alpha"), std::string::npos);
  EXPECT_EQ(body.substr(0, std::string(kNewTable).size()), kNewTable);
  EXPECT_NE(body.find("Gamma paragraph.\n<!--/mV"), std::string::npos);
  EXPECT_EQ(body.find("R-->"), std::string::npos);  // end markers lose their mark

  // In the whole page the paragraph without the keyword stays, ahead of the table and outside it.
  const std::string whole = Body(Generate(false, false, std::string(kShowRelevant), true));
  EXPECT_LT(whole.find("Alpha paragraph."), whole.find(kNewTable));
  EXPECT_EQ(Count(whole, "<table"), 1u);
}

TEST_F(HighlightTest, LongSegmentsAreCutAtTheStagingLimit) {
  // A new block far longer than the staging buffer.
  std::string long_text(5000, 'x');
  Versions({Page("<p>First paragraph.\n<p>" + long_text + "\n"), Page("<p>First paragraph.\n")});
  std::string body = Body(Generate(true, false));
  // Removes the opening table text, and the next line cuts at the end of the cell, which leaves
  // just what went through the staging buffer.
  std::string cell = body.substr(std::string(kNewTable).size());
  cell = cell.substr(0, cell.find("</td></tr>"));
  // The limit includes the start marker, not just the page's text. The content is ASCII, so the
  // size in bytes equals the count of characters.
  ASSERT_EQ(cell.size(), kStagingCharacters);
  EXPECT_EQ(cell.substr(0, 6), "<!--mV");
  EXPECT_EQ(cell.find("<!--/mV"), std::string::npos);  // the end marker was cut off

  // The limit counts UTF-8 characters and never splits one.
  std::string accented;
  for (int i = 0; i < 1000; ++i) accented += "zzzz\xC3\xA9";  // 5 characters, 6 bytes
  Versions({Page("<p>First paragraph.\n<p>" + accented + "\n"), Page("<p>First paragraph.\n")});
  body = Body(Generate(true, false));
  // The same cut as above, now on text whose bytes and characters differ: 5000 characters in 6000
  // bytes.
  cell = body.substr(std::string(kNewTable).size());
  cell = cell.substr(0, cell.find("</td></tr>"));
  std::size_t characters = 0;
  // Skips UTF-8 continuation bytes, which have 10 as their top bits. Of the pair C3 A9 the first
  // byte counts and the second does not, so an accented letter adds one.
  for (unsigned char byte : cell)
    if ((byte & 0xC0) != 0x80) ++characters;
  EXPECT_EQ(characters, kStagingCharacters);
  // A cell that ended in C3 would hold the first half of an accented letter.
  EXPECT_NE(static_cast<unsigned char>(cell.back()), 0xC3);  // no lead byte left dangling
}

TEST_F(HighlightTest, FailuresAnswerFalse) {
  // Only 00 and 01 exist. Starting at 01 therefore leaves no older version to compare with, and a
  // range of 05 reaches past the end.
  Versions({kNewThree, kOldThree});
  struct Case {
    const char* name;
    std::string first, range, output;
  };
  // The device /dev/full can be opened but refuses what is written to it with a "no space" error,
  // so this case needs the result of writing to be checked and not just that of opening.
  const std::vector<Case> cases = {
      {"older version missing", "01", "", "out.htm"},
      {"range beyond the versions", "00", "05", "out.htm"},
      {"output directory missing", "00", "", "no/such/dir/out.htm"},
      {"output cannot be written", "00", "", "/dev/full"},
      {"first version not a tag", "0x", "", "out.htm"},
      {"range not a tag", "00", "Show", "out.htm"},
      {"no version older than 99", "99", "", "out.htm"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HighlightRequest request;
    request.cache_dir = cache;
    request.first_version = test_case.first;
    request.range = test_case.range;
    // An absolute path is used as it stands; the others are placed in the sandbox.
    request.output_path =
        test_case.output.front() == '/' ? test_case.output : sandbox.dir() + test_case.output;
    EXPECT_FALSE(GenerateHighlightPage(item, request));
  }
}

// A damaged version is not treated as a failure: Generate still expects true here, and the section
// is closed as usual.
TEST_F(HighlightTest, VersionWithoutHeaderShowsNoBlocks) {
  Versions({kNewThree, kOldThree});
  // Cut the newer version before its header's end.
  const std::string path = cache + "Subj00/abc00000.htm";
  std::string text = ReadFile(path);
  // Cuts just ahead of the marker that ends the stored header, so the page's own text is lost
  // along with it.
  test::WriteFile(path, text.substr(0, text.find("<!--Marrowvane End-->")));
  const std::string out = Generate(true, true);
  EXPECT_EQ(out.find("<table bgcolor=\"#FFFFCC\""), std::string::npos);
  EXPECT_NE(out.find("<HR> \n \n"), std::string::npos);
}

}  // namespace
}  // namespace tl
