/*
 * Checks how two versions of a page are compared through the identifier lists at the top of their
 * files. A list is read from text or from an open file into entries closed by an end marker. From
 * there two separate paths are tested: PairBlocks marks which blocks have a counterpart in the
 * other version, while PercentChange compares only the totals of the identifiers. DecideUpdate
 * then combines that percentage with the keyword outcome and the user's threshold.
 */
#include "analysis/version_compare.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/sandbox.h"

namespace tl {
namespace {

// Shows the end marker as "$", so an expected list also proves that the marker is there, exactly
// once and last.
std::vector<std::string> Ids(const BlockList& list) {
  std::vector<std::string> ids;
  for (const auto& entry : list)
    ids.push_back(entry.state == BlockState::EndOfList ? "$" : entry.id);
  return ids;
}

std::vector<BlockState> States(const BlockList& list) {
  std::vector<BlockState> states;
  for (const auto& entry : list) states.push_back(entry.state);
  return states;
}

BlockList ListOf(std::string_view text) {
  BlockList list;
  ReadBlockList(text, list);
  return list;
}

TEST(ReadBlockList, ReadsIdentifiersUpToTheFirstGreaterThan) {
  BlockList list;
  const std::string_view text = "<!--10,20,\n30-->\n<!- - 99 -->";
  // The returned offset lies just past the first ">", so the second comment is left unread. A line
  // feed after a comma is skipped.
  const std::size_t end = ReadBlockList(text, list);
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"10", "20", "30", "$"}));
  EXPECT_EQ(text.substr(end), "\n<!- - 99 -->");

  EXPECT_EQ(Ids(ListOf("<!---->")), (std::vector<std::string>{"$"}));
  // The final 2 is dropped because nothing after it shows that the number is complete; it could be
  // the start of 20 or 25.
  EXPECT_EQ(Ids(ListOf("<!--10,2")), (std::vector<std::string>{"10", "$"}));  // cut short
  EXPECT_EQ(Ids(ListOf("")), (std::vector<std::string>{"$"}));
}

TEST(ReadBlockList, LeavesTheFileRightAfterTheList) {
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "v.htm", "<!--5,6-->\nrest");
  std::FILE* file = std::fopen((sandbox / "v.htm").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  BlockList list;
  ReadBlockList(file, list);
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"5", "6", "$"}));
  // The eight zeroed bytes leave a terminator after the five that are read, as the string
  // comparison needs.
  char rest[8] = {};
  EXPECT_EQ(std::fread(rest, 1, 5, file), 5u);
  EXPECT_STREQ(rest, "\nrest");
  std::fclose(file);
}

TEST(PairBlocks, PairsOneToOneIgnoringOrder) {
  BlockList newer = ListOf("<!--7,7,7-->");
  BlockList older = ListOf("<!--7,8,7-->");
  // Each entry is used up by one partner: the first two newer 7s take the older 7s on either side
  // of the 8, and the third finds none left.
  PairBlocks(newer, older);
  using S = BlockState;
  EXPECT_EQ(States(newer), (std::vector<S>{S::Paired, S::Paired, S::Unpaired, S::EndOfList}));
  EXPECT_EQ(States(older), (std::vector<S>{S::Paired, S::Unpaired, S::Paired, S::EndOfList}));

  // A block that moved pairs with itself; 30 against 10,20 pairs nothing.
  BlockList moved_newer = ListOf("<!--2,3,1-->");
  BlockList moved_older = ListOf("<!--1,2,3-->");
  PairBlocks(moved_newer, moved_older);
  EXPECT_EQ(States(moved_newer), (std::vector<S>{S::Paired, S::Paired, S::Paired, S::EndOfList}));

  BlockList split_newer = ListOf("<!--10,20-->");
  BlockList split_older = ListOf("<!--30-->");
  PairBlocks(split_newer, split_older);
  EXPECT_EQ(States(split_newer), (std::vector<S>{S::Unpaired, S::Unpaired, S::EndOfList}));
  EXPECT_EQ(States(split_older), (std::vector<S>{S::Unpaired, S::EndOfList}));
}

TEST(PercentChange, MeasuresHowFarTheTotalMoved) {
  // The totals are 30 and 35, and the difference is divided by the first one: 5 / 30 is 16.67
  // percent. Swapping the lists divides by 35 instead.
  EXPECT_NEAR(PercentChange("<!--10,20-->", "<!--10,25-->"), 16.6667f, 0.001f);
  EXPECT_FLOAT_EQ(PercentChange("<!--10,25-->", "<!--10,20-->"), 100.0f * 5 / 35);
  // A first total of 0 cannot be a divisor; any growth from it counts as 100 percent.
  EXPECT_FLOAT_EQ(PercentChange("<!---->", "<!--5-->"), 100.0f);
  // Equal totals give 0 although PairBlocks pairs none of these blocks.
  EXPECT_FLOAT_EQ(PercentChange("<!--30-->", "<!--10,20-->"), 0.0f);
  EXPECT_FLOAT_EQ(PercentChange("<!---->", "<!---->"), 0.0f);
  // Identifiers across the line breaks of a long list.
  EXPECT_FLOAT_EQ(PercentChange("<!--1,\n1-->", "<!--4-->"), 100.0f);
  // Digits cut off by the end of the file do not count.
  EXPECT_FLOAT_EQ(PercentChange("<!--10,5", "<!--10"), 100.0f);
  // A damaged list never overflows.
  const float huge = PercentChange("<!--10-->", "<!--10,99999999999999999999999999-->");
  EXPECT_TRUE(std::isfinite(huge));
  EXPECT_GT(huge, 1e6f);
}

TEST(DecideUpdate, WeighsTheKeywordOutcomeByThePercentage) {
  const float percent = PercentChange("<!--10,20-->", "<!--10,25-->");
  // The percentage is about 16.67 and is not rounded: it passes a threshold of 16 and fails 17.
  EXPECT_TRUE(DecideUpdate(true, percent, 16, false));
  EXPECT_FALSE(DecideUpdate(true, percent, 17, false));
  EXPECT_FALSE(DecideUpdate(false, percent, 0, false));
  EXPECT_FALSE(DecideUpdate(true, 0.0f, 0, false));  // unchanged is never reported
  EXPECT_TRUE(DecideUpdate(true, 0.001f, 0, false));
  // No previous version: the keyword outcome alone, with the exclusion.
  EXPECT_TRUE(DecideUpdate(true, std::nullopt, 50, false));
  EXPECT_FALSE(DecideUpdate(true, std::nullopt, 50, true));
  // The last argument reverses the keyword outcome, so a page without the keywords is reported,
  // provided the change is large enough.
  EXPECT_TRUE(DecideUpdate(false, percent, 3, true));
  // As an unsigned number, -1 is far above 100 percent, so the threshold cannot be reached.
  EXPECT_FALSE(DecideUpdate(true, 100.0f, -1, false));  // taken as unsigned
}

}  // namespace
}  // namespace tl
