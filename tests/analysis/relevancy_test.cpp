/*
 * Checks keyword expressions from the typed text to the verdict on a page. Text is first checked
 * and trimmed, then compiled into keywords with parallel flags and operators, and a KeywordScan
 * evaluates the result against page text. A scan collects lowered text per area, searches it when
 * the area is left, merges the block's findings into the page when the block is closed, and only
 * then gives a value for the page. The tests drive the scan by hand in that order, so they also
 * show which calls must come before which.
 */
#include "analysis/relevancy.h"

#include <gtest/gtest.h>

#include "support/scripted_ui.h"

namespace tl {
namespace {

// A message of nullopt means that the expression is accepted; otherwise it is the exact text the
// user gets.
struct CheckCase {
  const char* keywords;
  std::optional<std::string_view> message;
};

TEST(CheckKeywords, RefusesBrokenExpressionsWithTheirMessages) {
  // Operators count only in capitals. NOT is accepted only directly after AND, and an odd number
  // of quotes is refused: a "b" "c has three.
  const CheckCase cases[] = {
      {"AND music", kOperatorAtBeginning},
      {"OR music", kOperatorAtBeginning},
      {"music AND", kOperatorAtEnd},
      {"music OR  ", kOperatorAtEnd},
      {"music AND NOT", kOperatorAtEnd},
      {"music AND OR jazz", kMissingKeyword},
      {"music OR   AND jazz", kMissingKeyword},
      {"music NOT jazz", kNotWithoutAnd},
      {"NOT jazz", kNotWithoutAnd},
      {"music OR NOT jazz", kNotWithoutAnd},
      {"\"Chicago Bulls", kQuotesNotMatched},
      {"a \"b\" \"c", kQuotesNotMatched},
      {"music AND NOT jazz", std::nullopt},
      {"  \"Chicago Bulls\"  ", std::nullopt},
      {"\"Chicago Bulls\" AND NOT \"New York\"", std::nullopt},
      {"Chrysler OR Ford", std::nullopt},
      {"music* AND jazz", std::nullopt},
      {"music and or not", std::nullopt},  // lower case: ordinary keywords
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckKeywords(c.keywords), c.message) << c.keywords;
}

// The text is changed in place only on success. A refused text keeps even its outer blanks, so the
// user finds it as typed, and exactly one message with an Ok button is shown.
TEST(ValidateKeywords, TrimsAcceptedTextAndShowsTheMessageOtherwise) {
  test::ScriptedUi ui;
  std::string text = "  Kansas AND NOT city \t";
  EXPECT_TRUE(ValidateKeywords(text, ui));
  EXPECT_EQ(text, "Kansas AND NOT city");
  EXPECT_TRUE(ui.texts().empty());

  std::string refused = " music AND ";
  EXPECT_FALSE(ValidateKeywords(refused, ui));
  EXPECT_EQ(refused, " music AND ");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, kOperatorAtEnd);
  EXPECT_EQ(ui.shown()[0].buttons, MessageButtons::Ok);
}

TEST(CompileKeywords, BuildsKeywordsFlagsAndOperators) {
  const auto e = CompileKeywords("Kansas AND NOT city");
  EXPECT_EQ(e.keywords, (std::vector<std::string>{"kansas", "city"}));
  EXPECT_EQ(e.negated, (std::vector<bool>{false, true}));
  // An operator stands between two keywords, so two keywords give one entry. NOT is no entry of
  // its own: it sets the negated flag of the keyword after it.
  EXPECT_EQ(e.operators, (std::vector<KeywordOperator>{KeywordOperator::And}));

  // Keywords with nothing between them are joined by OR.
  const auto implied = CompileKeywords("Chrysler Ford");
  EXPECT_EQ(implied.operators, (std::vector<KeywordOperator>{KeywordOperator::Or}));

  // NOT without AND still negates B, and the missing operator becomes OR, so this compiles to A OR
  // NOT B.
  const auto imported = CompileKeywords("A NOT B");  // refused on the page; may be imported
  EXPECT_EQ(imported.negated, (std::vector<bool>{false, true}));
  EXPECT_EQ(imported.operators, (std::vector<KeywordOperator>{KeywordOperator::Or}));

  // A comma separates keywords outside quotes but is an ordinary character inside them, as is the
  // blank.
  const auto quoted = CompileKeywords("\"Smith, John\" jazz,blues");
  EXPECT_EQ(quoted.keywords, (std::vector<std::string>{"smith, john", "jazz", "blues"}));

  // Three keywords and two implied operators: the lower-case "and" is searched for like the other
  // words.
  const auto lower = CompileKeywords("cats and dogs");
  EXPECT_EQ(lower.keywords, (std::vector<std::string>{"cats", "and", "dogs"}));
  EXPECT_EQ(lower.operators.size(), 2u);

  // A star is removed from the keyword and switches off the word boundary on its own side only, so
  // "music*" still has to start at a word's beginning.
  const auto stars = CompileKeywords("music* *ville *mid*");
  EXPECT_EQ(stars.keywords, (std::vector<std::string>{"music", "ville", "mid"}));
  EXPECT_EQ(stars.left_boundary, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(stars.right_boundary, (std::vector<bool>{false, true, false}));

  // Operators before the first keyword are dropped, but the trailing AND is still recorded. The
  // operator list can therefore be as long as the keyword list, and code that walks it must not
  // expect a keyword after each entry.
  const auto leading_operators = CompileKeywords("AND OR jazz AND");
  EXPECT_EQ(leading_operators.keywords, (std::vector<std::string>{"jazz"}));
  EXPECT_EQ(leading_operators.operators, (std::vector<KeywordOperator>{KeywordOperator::And}));
}

// One block of text searched in the Text area, then the page's value.
bool PageMatches(const char* expression_text, const std::string& page_text) {
  const KeywordExpression expression = CompileKeywords(expression_text);
  KeywordScan scan(expression, search_bit::kText);
  scan.EnterTextArea();
  scan.AppendLowered(page_text);
  scan.EnterArea("<p");  // leaving the Text area searches it
  // Merges the block's findings into the page. It has to come after the area is left and before
  // EvaluatePage, or the page would be judged without this block.
  scan.CloseBlock();
  return scan.EvaluatePage();
}

// AND binds tighter than OR: for "A OR B AND C" the text "a" matches, while plain left-to-right
// evaluation, (A OR B) AND C, would refuse it. Boundaries matter for negated keywords too:
// "cityscape" does not contain the word "city", so "Kansas AND NOT city" accepts the first text
// and refuses "Kansas City".
TEST(KeywordScan, EvaluatesTheExamples) {
  struct Case {
    const char* expression;
    const char* text;
    bool matches;
  } cases[] = {
      {"Kansas AND NOT city", "Kansas, a cityscape", true},
      {"Kansas AND NOT city", "Kansas City", false},
      {"Kansas AND NOT city", "Topeka", false},
      {"Chrysler Ford", "a Ford", true},
      {"Chrysler Ford", "a Toyota", false},
      {"A OR B AND C", "a", true},
      {"A OR B AND C", "b", false},
      {"A OR B AND C", "b c", true},
      {"music* AND jazz", "musical jazz", true},
      {"music AND jazz", "musical jazz", false},
      {"*ville", "Nashville", true},
      {"*ville", "villa", false},
      {"chicago", "CHICAGO and Chicago", true},
      {"\"Chicago Bulls\"", "the chicago bulls won", true},
      {"\"Chicago Bulls\"", "chicago's bulls", false},
      {"\"Smith, John\"", "by smith, john", true},
      {"cats and dogs", "only and here", true},  // "and" is a keyword
      {"A NOT B", "nothing here", true},         // A OR NOT B
      {"jazz", "jazzy jazz", true},              // a later occurrence counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageMatches(c.expression, c.text), c.matches) << c.expression << " / " << c.text;
}

TEST(KeywordScan, AreasDecideWhatIsSearched) {
  const KeywordExpression expression = CompileKeywords("kansas");
  // Links not searched: a keyword only in a link's address is not found.
  KeywordScan text_only(expression, search_bit::kText);
  text_only.EnterArea("<a");
  text_only.AppendLowered("<a href=\"kansas.htm\">");
  // Leaving the link area is the moment its text would be searched. With only kText set it is
  // passed over, so the block has no hit from the address.
  text_only.EnterTextArea();
  EXPECT_FALSE(text_only.BlockRelevant());
  text_only.AppendLowered("Topeka");
  text_only.EnterArea("<p");
  EXPECT_FALSE(text_only.BlockRelevant());

  KeywordScan links_too(expression, search_bit::kText | search_bit::kLinks);
  links_too.EnterArea("<a");
  links_too.AppendLowered("<a href=\"kansas.htm\">");
  // The same calls as above, but kLinks is set, so leaving the link area now finds the keyword in
  // the address.
  links_too.EnterTextArea();
  EXPECT_TRUE(links_too.BlockRelevant());

  // Text after a title or a comment belongs to that area.
  KeywordScan comments(expression, search_bit::kComments);
  comments.EnterArea("<!--");
  comments.AppendLowered("<!-- x -->");
  // After a comment this call does not switch to the Text area. The following " Kansas" stays in
  // Comments and is found although kText is not set.
  comments.EnterTextArea();
  EXPECT_EQ(comments.area(), SearchArea::Comments);
  comments.AppendLowered(" Kansas");
  comments.EnterArea("<p");
  EXPECT_TRUE(comments.BlockRelevant());
}

TEST(KeywordScan, PageWithoutAnySearchIsRelevant) {
  const KeywordExpression expression = CompileKeywords("kansas");
  // With no search bit set nothing is ever looked up, and a page on which no search took place
  // counts as relevant, even though "topeka" does not match.
  KeywordScan scan(expression, 0);
  scan.EnterTextArea();
  scan.AppendLowered("topeka");
  scan.EnterArea("<p");
  scan.SearchAtBlockEnd();  // the Other area is not searched either
  scan.CloseBlock();
  EXPECT_TRUE(scan.EvaluatePage());
}

TEST(KeywordScan, TitleRuleDropsBlockFlagsWithoutMerging) {
  const KeywordExpression expression = CompileKeywords("kansas");
  KeywordScan scan(expression, search_bit::kText);
  scan.EnterTextArea();
  scan.AppendLowered("kansas");
  scan.EnterArea("<title");
  EXPECT_TRUE(scan.BlockRelevant());
  // Drops the hit from the block before it reaches the page. The CloseBlock below then has nothing
  // to merge, so the page still counts as never searched.
  scan.ClearBlock();
  EXPECT_FALSE(scan.BlockRelevant());
  scan.EnterArea("</title");
  scan.CloseBlock();
  EXPECT_TRUE(scan.EvaluatePage());  // nothing merged yet: no page flags
  scan.EnterTextArea();
  scan.AppendLowered("topeka");
  scan.EnterArea("<p");
  scan.CloseBlock();
  // "topeka" was searched and merged as a miss, which makes the page irrelevant. Had ClearBlock
  // passed the earlier "kansas" hit on to the page, this would be true.
  EXPECT_FALSE(scan.EvaluatePage());
}

}  // namespace
}  // namespace tl
