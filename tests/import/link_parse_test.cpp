// The line readers under the imports.
#include "import/link_parse.h"

#include <gtest/gtest.h>

#include "import/import_source.h"

namespace tl {
namespace {

TEST(FindHttpHref, TakesOnlyTheValueOfAnHrefAttribute) {
  struct Case {
    std::string line;
    std::string location;  // empty: none
  };
  const std::vector<std::string_view> markers{"A HREF", "a href"};
  for (const Case& c : std::vector<Case>{
           {R"(<A HREF="http://a.test/x">X</A>)", "http://a.test/x"},
           {R"(<a href = "https://a.test/">X</a>)", "https://a.test/"},
           {R"(<a href='http://a.test/"q"'>X</a>)", "http://a.test/\"q\""},
           {R"(<a href=http://a.test/x title=y>X</a>)", "http://a.test/x"},
           {R"(<a href="http://unclosed.test/)", "http://unclosed.test/"},
           {R"(<a href="ftp://f.test/">mirror of http://m.test/</a>)", ""},
           {R"x(<a href="javascript:go('http://j.test/')">J</a>)x", ""},
           {R"(<a hrefx="http://a.test/">X</a>)", ""},
           {R"(<a href>http://a.test/</a>)", ""},
           // The lower-case scheme is looked for first, as a whole line.
           {R"(<a href="HTTP://UP.TEST/">U</a> <a href="http://low.test/">L</a>)",
            "http://low.test/"},
           {R"(<a href="HTTP://UP.TEST/">U</a>)", "HTTP://UP.TEST/"},
           {R"(<A HREF="/rel">R</A><a href="http://b.test/">B</a>)", "http://b.test/"},
           {R"(<a href=")", ""},
       }) {
    SCOPED_TRACE(c.line);
    auto match = FindHttpHref(c.line, markers);
    if (c.location.empty()) {
      EXPECT_FALSE(match);
    } else {
      ASSERT_TRUE(match);
      EXPECT_EQ(c.line.substr(match->begin, match->end - match->begin), c.location);
    }
  }
}

std::string Describe(const std::vector<BookmarkEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (e.type == BookmarkEntry::Type::kFolder) {
      out += "[" + e.name + "]";
    } else {
      out += e.name + "@";
      out += e.folder == BookmarkEntry::kNoFolder ? std::string("-") : std::to_string(e.folder);
    }
    out += " ";
  }
  return out;
}

TEST(ParseNetscapeBookmarks, EachBookmarkGoesToTheFolderOfItsList) {
  struct Case {
    std::string file;
    std::string entries;
  };
  const std::string a = "<DT><A HREF=\"http://a.test/\">a</A>\n";
  const std::string b = "<DT><A HREF=\"http://b.test/\">b</A>\n";
  for (const Case& c : std::vector<Case>{
           // One folder holding one bookmark, one bookmark outside any folder.
           {"<TITLE>T</TITLE>\n<DL><p>\n<DT><H3>F</H3>\n<DL><p>\n" + a + "</DL><p>\n" + b,
            "[T] [F] a@1 b@0 "},
           // Before the first list a bookmark sits with the title.
           {"<TITLE>T</TITLE>\n" + a, "[T] a@0 "},
           {"   <TITLE>Spaced</TITLE>\n", "[Spaced] "},
           {"<HEAD><TITLE>Late tag</TITLE>\n", "[Late tag] "},
           // No title: nothing holds them.
           {"<DL>\n" + a + "<DL>\n" + b, "a@- b@- "},
           // A level with no folder of its own: the nearest one further out.
           {"<TITLE>T</TITLE>\n<DL>\n<DL>\n<DL>\n" + a, "[T] a@0 "},
           // A folder tag spread over lines, a description naming H3.
           {"<DL>\n<DT><H3\n>x\n<DD>about H3 tags\n" + a, "[] a@- "},
           {"<DL>\n<DT><H3 A=1>Bold <B>x</B></H3>\n<DL>\n" + a, "[Bold ] a@0 "},
           // Closing more lists than were opened stays at level 0.
           {"<TITLE>T</TITLE>\n</DL>\n</DL>\n<DL>\n<DT><H3>F</H3>\n<DL>\n" + a, "[T] [F] a@1 "},
           // A line with both tags is a bookmark line.
           {"<TITLE>T</TITLE><A HREF=\"http://a.test/\">a</A>\n", "a@- "},
       }) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Describe(ParseNetscapeBookmarks(c.file)), c.entries);
  }
}

TEST(ForEachLine, CrLfEndsALineAndALoneCrStays) {
  std::vector<std::string> lines;
  ForEachLine("a\r\nb\rc\n\r\nlast\r", [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\rc", "", "last\r"}));
}

}  // namespace
}  // namespace tl
