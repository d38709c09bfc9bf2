#include <unistd.h>

#include <filesystem>
#include <regex>

#include "prepare_fixture.h"
#include "support/file_size_limit.h"

namespace tl::test {
namespace {

using PreparePage = PrepareFixture;

std::string Marked(int id, std::string_view block, bool relevant = false) {
  const std::string n = std::to_string(id);
  return "<!--mV" + n + "-->" + std::string(block) + "<!--/mV" + n + (relevant ? "R-->" : "-->");
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(PreparePage, WritesIdentifierListBannerBaseLineAndPage) {
  item.SetKeywords("jazz");
  item.SetChangeThreshold(15);
  const auto result = Prepare("<html><body><p>jazz</p></body></html>\n");
  EXPECT_EQ(result.status, PreparationStatus::kPrepared);
  EXPECT_TRUE(result.relevant);
  // j=74 a=65 z=90 z=90
  EXPECT_EQ(Version(),
            "<!--319-->\n"
            "\n<!- - - - - - Vantorell Tidelantern - - - - - -\n"
            "      Name: Item Name\n"
            "      Date: 1997/05/02 - 10:30 AM\n"
            "  Location: http://www.example.test/news/index.htm\n"
            "  Keywords: jazz\n"
            "  % Change: 15 \n"
            "-->\n\n"
            "<BASE HREF=\"http://www.example.test/news/\">\n"
            "<html><body>" +
                HeaderFor("Item Name") + "<p>" + Marked(319, "jazz", true) +
                "</p></body></html>\n");
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));
}

TEST_F(PreparePage, BannerLeavesOutKeywordsAndZeroThreshold) {
  Prepare("<p>x");
  const std::string v = Version();
  EXPECT_EQ(v.find("Keywords:"), std::string::npos);
  EXPECT_EQ(v.find("% Change:"), std::string::npos);
  EXPECT_NE(v.find("  Location: http://www.example.test/news/index.htm\n-->\n\n<BASE"),
            std::string::npos);
}

TEST_F(PreparePage, PageWithoutTagsIsOneBlockAfterTheHeader) {
  Prepare("  Hello world\n");
  // The header goes before the first non-blank character; the blanks read
  // before it are held back. The end of the page closes the block, so its
  // text counts: h72 e69 l76 l76 o79 w87 o79 r82 l76 d68 (blanks add 0).
  EXPECT_EQ(Identifiers(), "764");
  EXPECT_EQ(PagePart(), HeaderFor("Item Name") + Marked(764, "  Hello world\n"));
}

TEST_F(PreparePage, HeaderFollowsBodyTagAndTitleNamesThePage) {
  item.SetKind(kind::kChannelFollowing);
  const auto result = Prepare(
      "<html><head><title>Weather Report</title></head>\n<body>\n<p>Sunny</p>\n</body></html>\n");
  EXPECT_EQ(result.title, "Weather Report");
  EXPECT_NE(Version().find("      Name: Weather Report\n"), std::string::npos);
  EXPECT_EQ(PagePart(), "<html><head><title>Weather Report</title></head>\n<body>" +
                            HeaderFor("Weather Report") + "\n<p>" + Marked(413, "Sunny") +
                            "</p>\n</body></html>\n");
}

TEST_F(PreparePage, HeaderIsInsertedOnceBeforeTheFirstContentBoundary) {
  // The image only marks the header as needed; the paragraph tag places it.
  Prepare("<html><img src=\"logo.gif\"><p>Text");
  EXPECT_EQ(PagePart(),
            "<html><img src=\"logo.gif\">" + HeaderFor("Item Name") + "<p>" + Marked(325, "Text"));
  EXPECT_EQ(Count(Version(), "<!--Marrowvane Start-->"), 1u);
}

TEST_F(PreparePage, CountedContentBeforeBodyKeepsOneMarkerPair) {
  // x.htm = 88+14+72+84+77: the block before <body> has an identifier; the
  // header written after it must not repeat its markers.
  Prepare("<html><a href=\"x.htm\"></a><body>text");
  EXPECT_EQ(Identifiers(), "335,325");
  EXPECT_EQ(PagePart(), "<html>" + Marked(335, "<a href=\"x.htm\"></a>") + "<body>" +
                            HeaderFor("Item Name") + Marked(325, "text"));
}

TEST_F(PreparePage, LongTitleIsCutTo79Characters) {
  item.SetKind(kind::kChannelWithPages);
  std::string title;
  for (int i = 0; i < 50; ++i) title += "\xc3\xa9";  // 50 two-byte characters
  title += std::string(50, 't');
  const auto result = Prepare("<title>" + title + "</title><p>x");
  const std::string cut = title.substr(0, 100 + 29);  // 50 + 29 characters
  EXPECT_EQ(result.title, cut);
  EXPECT_NE(Version().find("      Name: " + cut + "\n"), std::string::npos);
  EXPECT_NE(Version().find(">" + cut + "</A>"), std::string::npos);
}

TEST_F(PreparePage, TitleOutputDropsLineEndsAndGreaterThanSigns) {
  item.SetKind(kind::kChannelWithPages);
  // The title text starts after the name, so attributes end up in it.
  EXPECT_EQ(Prepare("<title lang=en>  Big\r\nNews  </title>").title, "lang=en  BigNews");
  EXPECT_EQ(Prepare("<title>\n  Big News \n</title>").title, "Big News");
  EXPECT_EQ(Prepare("<p>no title").title, "Item Name");
  // Other control bytes of a remote title become blanks: it names an item.
  EXPECT_EQ(Prepare("<title>Red\x1b[31m\tAlert\x07</title>").title, "Red [31m Alert");
  item.SetKind(kind::kUnseen);  // only Channels with Links want it
  EXPECT_EQ(Prepare("<title>T</title>").title, "");
}

TEST_F(PreparePage, EmptyTitleFallsBackToTheLocationInTheHeader) {
  Prepare("<title></title><body>x");
  EXPECT_NE(PagePart().find(">" + std::string(kLocation) + "</A>"), std::string::npos);
}

TEST_F(PreparePage, LineBreakRuleEveryOtherBreakEndsABlock) {
  Prepare("<p>a<br>b<br>c<br>d<br>e</p>");
  EXPECT_EQ(Identifiers(), "131,135,69");
  EXPECT_EQ(PagePart(), HeaderFor("Item Name") + "<p>" + Marked(131, "a<br>b") + "<br>" +
                            Marked(135, "c<br>d") + "<br>" + Marked(69, "e") + "</p>");
}

TEST_F(PreparePage, BlocksSummingToZeroOrLessHaveNoMarkers) {
  // Blanks add 0, each tab adds -23; 0xE9 is a signed byte: -23 - 32.
  Prepare("<p>   <p>\t\t<p>\xe9<p>\xe9zz<p>ok<p>");
  EXPECT_EQ(Identifiers(), "125,154");
  EXPECT_EQ(Count(Version(), "<!--mV"), 2u);
  EXPECT_NE(PagePart().find("<p>   <p>\t\t<p>\xe9<p>" + Marked(125, "\xe9zz")), std::string::npos);
}

TEST_F(PreparePage, LettersCountAsLowerCase) {
  Prepare("<p>ABC<p>abc<p>");
  EXPECT_EQ(Identifiers(), "198,198");
}

TEST_F(PreparePage, ByteFFIsOrdinaryText) {
  Prepare(
      "<p>\xff"
      "abc<p>\xff");  // -1 - 32 + 198; reading goes on past it
  EXPECT_EQ(Identifiers(), "165");
  EXPECT_NE(PagePart().find("<p>\xff"), std::string::npos);
}

TEST_F(PreparePage, IdentifierListBreaksEveryTwentyIdentifiers) {
  std::string page;
  for (int i = 0; i < 41; ++i) page += "<p>a";
  page += "<p>";
  Prepare(page);
  std::string expected = "<!--";
  for (int i = 0; i < 41; ++i) {
    if (i > 0) expected += i % 20 == 0 ? ",\n" : ",";
    expected += "65";
  }
  expected += "-->\n\n<!- - -";
  EXPECT_EQ(Version().substr(0, expected.size()), expected);
}

TEST_F(PreparePage, LinkTargetsCountAndAreCollected) {
  request.collect_links = true;
  // x y z = 88 89 90; real.htm = 539; the "#" and named anchors add nothing.
  const auto result = Prepare(
      "<p><a href=\"#top\">x</a><a name=\"n\" href=\"other.htm\">y</a>"
      "<a HREF=\"Real.htm\">z</a><img src=\"pic.htm\"><p>");
  EXPECT_EQ(Identifiers(), "806");
  EXPECT_EQ(result.links, (std::vector<std::string>{"http://www.example.test/news/Real.htm"}));

  item.SetChangeInLinks(0);
  Prepare("<p><a href=\"real.htm\">x</a><p>");
  EXPECT_EQ(Identifiers(), "88");
}

TEST_F(PreparePage, ImageNamesCountOnlyWhenAsked) {
  Prepare("<p><img src=\"a.gif\">x<p>");
  EXPECT_EQ(Identifiers(), "88");
  item.SetChangeInImages(1);
  Prepare("<p><img src=\"a.gif\">x<p>");  // a.gif = 65+14+71+73+70
  EXPECT_EQ(Identifiers(), "381");
}

TEST_F(PreparePage, LinksInCommentsAndCommentTagsStayInTheBlock) {
  request.collect_links = true;
  const auto result = Prepare("<p>a<!-- <p><a href=\"hidden.htm\"> -->b<!-->c<p>");
  EXPECT_EQ(Identifiers(), "198");
  EXPECT_TRUE(result.links.empty());
}

TEST_F(PreparePage, FramesetIsCommentedOut) {
  Prepare(
      "<html><head><title>F</title></head><frameset cols=\"50%,50%\"><frame src=\"a.htm\">"
      "<noframes><body>No frames</body></noframes></frameset></html>");
  EXPECT_EQ(PagePart(),
            "<html><head><title>F</title></head><!--<frameset cols=\"50%,50%\"><frame "
            "src=\"a.htm\"><!--<noframes>--><body>" +
                HeaderFor("F") + Marked(603, "No frames") +
                "</body></noframes></frameset>--></html>");
}

TEST_F(PreparePage, NestedFramesetsCloseTheCommentOnce) {
  Prepare("<frameset><frameset rows=2></frameset ></frameset></frameset>");
  EXPECT_EQ(PagePart(), "<!--<frameset><frameset rows=2></frameset ></frameset>--></frameset>");
}

TEST_F(PreparePage, FileTypeIsComparedWithoutCase) {
  EXPECT_EQ(Prepare("<p>x", ".HTM").status, PreparationStatus::kPrepared);
  EXPECT_EQ(Prepare("x", ".Txt").status, PreparationStatus::kPrepared);
  std::filesystem::remove(NewPath());
  const auto result = Prepare("<p>x", ".html");
  EXPECT_EQ(result.status, PreparationStatus::kFailed);
  EXPECT_FALSE(result.relevant);
  EXPECT_FALSE(std::filesystem::exists(NewPath()));
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));
}

TEST_F(PreparePage, TextFileParagraphsAreBlocks) {
  item.SetKind(kind::kChannelWithPages);
  const auto result = Prepare("a\n\nb\n\n\nc", ".txt");
  EXPECT_EQ(result.title, "");
  EXPECT_EQ(Identifiers(), "65,66,67");
  EXPECT_EQ(PagePart(), Marked(65, HeaderFor("Item Name") + "<pre>a\n\n</pre>") +
                            Marked(66, "<pre>b\n\n</pre>") + "\n" + Marked(67, "<pre>c</pre>"));
}

TEST_F(PreparePage, TextFileKeywordsMarkTheirParagraph) {
  item.SetKeywords("kansas");
  const auto result = Prepare("Topeka\n\nKansas\n", ".txt");
  EXPECT_TRUE(result.relevant);
  EXPECT_EQ(Count(PagePart(), "R-->"), 1u);
  EXPECT_NE(PagePart().find("<pre>Kansas\n</pre><!--/mV"), std::string::npos);
  EXPECT_FALSE(Prepare("Topeka\n", ".txt").relevant);
  item.SetSearchText(0);  // nothing searched: the page counts as relevant
  EXPECT_TRUE(Prepare("Topeka\n", ".txt").relevant);
}

TEST_F(PreparePage, RetrievedPageIsReadInTextMode) {
  // CR LF becomes LF; a lone CR stays and counts (13 - 32).
  Prepare("<p>a\r\nb\rc<p>\r\n");
  EXPECT_EQ(Identifiers(), "179");
  EXPECT_NE(PagePart().find(Marked(179, "a\nb\rc") + "<p>\n"), std::string::npos);
  EXPECT_EQ(PagePart().find("\r\n"), std::string::npos);
}

TEST_F(PreparePage, KeywordsDecideRelevanceAndMarkBlocks) {
  item.SetKeywords("Kansas AND NOT city");
  EXPECT_TRUE(Prepare("<p>Kansas, a cityscape</p>").relevant);
  EXPECT_NE(PagePart().find("cityscape<!--/mV"), std::string::npos);
  EXPECT_NE(PagePart().find("R-->"), std::string::npos);
  EXPECT_FALSE(Prepare("<p>Kansas</p><p>Kansas City</p>").relevant);
  EXPECT_FALSE(Prepare("<p>Topeka</p>").relevant);
}

TEST_F(PreparePage, KeywordOnlyInAnUnsearchedAreaIsNotFound) {
  item.SetKeywords("kansas");
  item.SetSearchLinks(0);
  EXPECT_FALSE(Prepare("<p><a href=\"kansas.htm\">home</a></p>").relevant);
  // Markup of adjacent tags is the Other area, which is not searched either.
  EXPECT_FALSE(Prepare("<p><div class=\"kansas\"><p>home</p>").relevant);
  item.SetSearchLinks(1);
  EXPECT_TRUE(Prepare("<p><a href=\"kansas.htm\">home</a></p>").relevant);
  item.SetSearchLinks(0);
  item.SetSearchOther(1);
  EXPECT_TRUE(Prepare("<p><div class=\"kansas\"><p>home</p>").relevant);
}

TEST_F(PreparePage, TitleAndCommentsAreSearchedWhenAsked) {
  item.SetKeywords("kansas");
  EXPECT_FALSE(Prepare("<title>Kansas</title><p>x</p>").relevant);
  EXPECT_FALSE(Prepare("<p><!-- kansas --> x</p><p>y</p>").relevant);
  item.SetSearchTitle(1);
  item.SetSearchComments(1);
  EXPECT_TRUE(Prepare("<title>Kansas</title><p>x</p>").relevant);
  EXPECT_TRUE(Prepare("<p><!-- x --> kansas</p>").relevant);
}

TEST_F(PreparePage, TextAfterTheLastBoundaryTakesPart) {
  item.SetKeywords("kansas");
  EXPECT_TRUE(Prepare("<p>x</p>Kansas").relevant);
  EXPECT_EQ(Identifiers(), "88,449");
}

// The page is read in blocks of 64 KiB: a tag name or a text run cut by the
// end of one is read as if it lay whole. Blanks before the page push every
// cut through the tail; they only lead the prepared page.
TEST_F(PreparePage, TagsCutByTheEndOfAReadBlockReadAsWhole) {
  const std::string tail =
      "<!--c--><BR><bR ><Br\nx<TITLE>t</title><!-x><!-><A HREF=\"a.htm\">y</a>z<p>end";
  const std::string head = "<html><body><p>";
  const std::string page =
      head + std::string(64 * 1024 - head.size() - tail.size() - 1, 'a') + tail;
  Prepare(page);
  const std::string whole = PagePart();
  const std::string identifiers = Identifiers();
  for (std::size_t blanks = 1; blanks <= tail.size() + 1; ++blanks) {
    Prepare(std::string(blanks, ' ') + page);
    EXPECT_EQ(PagePart(), std::string(blanks, ' ') + whole) << blanks;
    EXPECT_EQ(Identifiers(), identifiers) << blanks;
  }
}

TEST_F(PreparePage, PercentageAgainstThePreviousVersionDecides) {
  Prepare("<p>ab<p>cd<p>");  // 131 + 135
  std::filesystem::rename(NewPath(), sandbox / "tmp0-old.htm");
  const std::string previous = sandbox.dir() + "tmp0-old.htm";

  EXPECT_FALSE(Prepare("<p>ab<p>cd<p>", ".htm", previous).relevant);  // unchanged
  EXPECT_TRUE(Prepare("<p>ab<p>ce<p>", ".htm", previous).relevant);   // 0.38 % > 0
  item.SetChangeThreshold(1);
  EXPECT_FALSE(Prepare("<p>ab<p>ce<p>", ".htm", previous).relevant);
  EXPECT_EQ(Identifiers(), "131,136");  // written all the same
  EXPECT_TRUE(Prepare("<p>zz<p>cd<p>", ".htm", previous).relevant);
}

TEST_F(PreparePage, OnlyAReportedUpdateLeavesItsVersionWhenAsked) {
  Prepare("<p>ab<p>cd<p>");
  std::filesystem::rename(NewPath(), sandbox / "tmp0-old.htm");
  const std::string previous = sandbox.dir() + "tmp0-old.htm";
  request.only_if_reported = true;

  const auto same = Prepare("<p>ab<p>cd<p>", ".htm", previous);
  EXPECT_EQ(same.status, PreparationStatus::kPrepared);
  EXPECT_FALSE(same.relevant);
  EXPECT_FALSE(std::filesystem::exists(NewPath()));
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));

  EXPECT_TRUE(Prepare("<p>ab<p>ce<p>", ".htm", previous).relevant);
  EXPECT_EQ(Identifiers(), "131,136");

  // A stopped scan leaves what it wrote, reported or not.
  std::filesystem::remove(NewPath());
  item.SetUpdateState(state::kStopRequested);
  EXPECT_EQ(Prepare("<p>ab<p>cd<p>", ".htm", previous).status, PreparationStatus::kStopped);
  EXPECT_TRUE(std::filesystem::exists(NewPath()));
}

TEST_F(PreparePage, ExcludeMatchingInvertsTheOutcome) {
  item.SetExcludeMatching(1);
  EXPECT_FALSE(Prepare("<p>x").relevant);  // no keywords: never reported
  item.SetKeywords("kansas");
  EXPECT_TRUE(Prepare("<p>Topeka</p>").relevant);
  EXPECT_FALSE(Prepare("<p>Kansas</p>").relevant);
}

TEST_F(PreparePage, UnreadablePreviousVersionWritesNothing) {
  WriteFile(sandbox / "old.htm", "<!--12,13");  // the list never ends
  for (const std::string& previous : {sandbox.dir() + "old.htm", sandbox.dir() + "missing.htm"}) {
    const auto result = Prepare("<p>x", ".htm", previous);
    EXPECT_EQ(result.status, PreparationStatus::kFailed);
    EXPECT_FALSE(std::filesystem::exists(NewPath()));
    EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));
  }
}

TEST_F(PreparePage, MissingRetrievedFileFails) {
  request.retrieved_file_path = sandbox.dir() + "absent.htm";
  request.new_version_path = NewPath();
  request.file_type = ".htm";
  const auto result = tl::PreparePage(request, item, ui);
  EXPECT_EQ(result.status, PreparationStatus::kFailed);
  EXPECT_FALSE(std::filesystem::exists(NewPath()));
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));

  WriteFile(sandbox / "web0.htm", "<p>x");
  request.retrieved_file_path = sandbox.dir() + "web0.htm";
  request.new_version_path.clear();
  EXPECT_EQ(tl::PreparePage(request, item, ui).status, PreparationStatus::kFailed);
  EXPECT_FALSE(std::filesystem::exists(".$$$"));
}

TEST_F(PreparePage, StopRequestEndsTheScanButKeepsWhatWasWritten) {
  item.SetUpdateState(state::kStopRequested);
  const auto result = Prepare("abc<p>def<p>");
  EXPECT_FALSE(result.relevant);
  EXPECT_EQ(result.status, PreparationStatus::kStopped);
  EXPECT_EQ(Identifiers(), "");
  EXPECT_EQ(PagePart(), HeaderFor("Item Name"));
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));

  EXPECT_EQ(Prepare("a\n\nb", ".txt").status, PreparationStatus::kStopped);
  EXPECT_EQ(PagePart(), "");
}

TEST_F(PreparePage, FullDiskIsToldAndEndsThePreparation) {
  ASSERT_EQ(Prepare("<p>" + std::string(200000, 'x') + "<p>").status, PreparationStatus::kPrepared);
  const auto whole_version = static_cast<rlim_t>(Version().size());
  const struct {
    const char* name;
    rlim_t limit;
    bool version_left;
  } cases[] = {
      // A partial new version is left for the caller.
      {"the new version", whole_version - 1, true},
      {"the temporary file", 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(NewPath());
    ui.Clear();
    PreparationResult result;
    {
      test::FileSizeLimit full(c.limit);
      result = tl::PreparePage(request, item, ui);
    }
    EXPECT_EQ(result.status, PreparationStatus::kDiskFull);
    EXPECT_FALSE(result.relevant);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Disk is full!"}));
    EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));
    EXPECT_EQ(std::filesystem::exists(NewPath()), c.version_left);
  }
}

TEST_F(PreparePage, TemporaryNameComesFromTheFileNameOnly) {
  // A directory in the way of the right name makes the preparation fail.
  std::filesystem::create_directories(sandbox / "dir.x" / "version.$$$");
  // A page too large to be held in memory, so that the temporary file is made.
  WriteFile(sandbox / "web0.htm", "<p>" + std::string(200000, 'x') + "<p>");
  request.retrieved_file_path = sandbox.dir() + "web0.htm";
  request.new_version_path = sandbox.dir() + "dir.x/version";
  request.file_type = ".htm";
  EXPECT_EQ(tl::PreparePage(request, item, ui).status, PreparationStatus::kFailed);
  EXPECT_TRUE(std::filesystem::is_directory(sandbox / "dir.x" / "version.$$$"));
}

// A link planted at the temporary or the new version's name is replaced,
// never written through.
TEST_F(PreparePage, PlantedLinksAreNotFollowed) {
  WriteFile(sandbox / "victim", "precious");
  ASSERT_EQ(::symlink((sandbox.dir() + "victim").c_str(), NewPath().c_str()), 0);
  ASSERT_EQ(::symlink((sandbox.dir() + "victim").c_str(), TemporaryPath().c_str()), 0);
  // Large enough to go through the temporary file.
  EXPECT_EQ(Prepare("<p>" + std::string(200000, 'x') + "<p>").status, PreparationStatus::kPrepared);
  EXPECT_EQ(ReadFile(sandbox / "victim"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(NewPath()));
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));
}

TEST_F(PreparePage, LargePagesGoThroughTheTemporaryFileSmallOnesNot) {
  // A small page never touches the temporary file (here one that would fail).
  const bool full = std::filesystem::exists("/dev/full");
  if (full) {
    ASSERT_EQ(::symlink("/dev/full", TemporaryPath().c_str()), 0);
  }
  const auto page = [](std::size_t run) {
    return "<p>a <b>b</b>" + std::string(run, 'x') + "<p>c<p>d";
  };
  ASSERT_EQ(Prepare(page(100)).status, PreparationStatus::kPrepared);
  const std::string small_list = Identifiers();
  std::string small = PagePart();
  EXPECT_EQ(std::filesystem::is_symlink(TemporaryPath()), full);
  std::filesystem::remove(TemporaryPath());

  // A large one is stored the same way as the small one, only longer.
  ASSERT_EQ(Prepare(page(300000)).status, PreparationStatus::kPrepared);
  EXPECT_FALSE(std::filesystem::exists(TemporaryPath()));
  std::string large = PagePart();
  const std::size_t run = large.find(std::string(300000, 'x'));
  ASSERT_NE(run, std::string::npos);
  large.replace(run, 300000, std::string(100, 'x'));
  // The run counts in its block's identifier; all else is the same.
  EXPECT_NE(Identifiers(), small_list);
  const std::regex first_block("mV[0-9]+(-->a <b>)|(/)mV[0-9]+(--><p><!--mV67)");
  EXPECT_EQ(std::regex_replace(large, first_block, "$1$2$3"),
            std::regex_replace(small, first_block, "$1$2$3"));
}

TEST_F(PreparePage, BlocksOfEverySizeAreStoredWholeAtEveryBufferEdge) {
  // Short blocks in their thousands and a few longer than a write buffer,
  // on a page that is held in memory and on one that spills to the
  // temporary file: every block lands whole, wherever a buffer ends.
  for (const std::size_t total : {std::size_t{150000}, std::size_t{450000}}) {
    SCOPED_TRACE(total);
    std::string page = "<html><body>";
    std::string expected = "<html><body>" + HeaderFor("Item Name");
    for (int i = 0; page.size() < total; ++i) {
      const std::size_t length = i % 97 == 50 ? 70000 + i : 1 + i % 41;
      std::string text(length, static_cast<char>('a' + i % 26));
      page += "<p>" + text;
      if (page.size() >= total) text += '\n';
      // Each letter adds its lower-case code minus 32; the line feed nothing.
      const int id = static_cast<int>(length) * ('a' + i % 26 - 32);
      expected += "<p>" + Marked(id, text);
    }
    page += '\n';
    ASSERT_EQ(Prepare(page).status, PreparationStatus::kPrepared);
    EXPECT_TRUE(PagePart() == expected);
  }
}

TEST_F(PreparePage, LocationWithoutPathGetsTheHostAsBase) {
  request.location = "http://www.example.test";
  request.collect_links = true;
  const auto result = Prepare("<p><a href=\"a.htm\">a</a>");
  EXPECT_NE(Version().find("<BASE HREF=\"http://www.example.test/\">\n"), std::string::npos);
  EXPECT_EQ(result.links, (std::vector<std::string>{"http://www.example.test/a.htm"}));
}

TEST_F(PreparePage, CollectsLinksFromAStoredVersionOnly) {
  request.collect_links = true;
  Prepare("<p><a href=\"one.htm\">1</a><!-- <a href=\"no.htm\"> --><area href=\"two.htm\">");
  std::filesystem::rename(NewPath(), sandbox / "stored.htm");

  PreparationRequest links_only;
  links_only.previous_version_path = sandbox.dir() + "stored.htm";
  links_only.collect_links = true;
  links_only.location = kLocation;
  const auto result = tl::PreparePage(links_only, item, ui);
  EXPECT_FALSE(result.relevant);
  EXPECT_EQ(result.status, PreparationStatus::kLinksCollected);
  // The header's own "Go to:" link is part of the stored page.
  EXPECT_EQ(result.links,
            (std::vector<std::string>{kLocation, "http://www.example.test/news/one.htm",
                                      "http://www.example.test/news/two.htm"}));
  EXPECT_FALSE(std::filesystem::exists(NewPath()));

  item.SetUpdateState(state::kStopRequested);
  EXPECT_TRUE(tl::PreparePage(links_only, item, ui).links.empty());
  links_only.previous_version_path.clear();
  EXPECT_EQ(tl::PreparePage(links_only, item, ui).status, PreparationStatus::kFailed);
}

}  // namespace
}  // namespace tl::test
