// Keyword expressions: checking what the user typed on the Relevancy page,
// compiling it, and searching a page for it area by area while the page is
// prepared.
//
// An expression is a sequence of terms separated by spaces: keywords, quoted
// phrases and the operators AND, OR, NOT (capitals only). Two terms without an
// operator between them are joined by OR; AND binds more strongly than OR;
// NOT is only allowed directly after AND. A keyword may begin and/or end with
// "*" to match longer words; without a star it matches whole words only.
//
// Threads: ValidateKeywords runs on the user interface thread. Compilation and
// the search state belong to one page preparation on one worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/compact_string.h"
#include "base/ui_port.h"

namespace tl {

// The messages of ValidateKeywords, exactly as shown.
inline constexpr std::string_view kQuotesNotMatched = "Matching quotes not found.";
inline constexpr std::string_view kOperatorAtBeginning =
    "AND/OR/AND NOT operators cannot be used at the beginning of the keywords.";
inline constexpr std::string_view kMissingKeyword = "Missing keyword between AND/OR operators.";
inline constexpr std::string_view kNotWithoutAnd = "NOT must follow an AND operator.";
inline constexpr std::string_view kOperatorAtEnd =
    "AND/OR/AND NOT operators cannot be used at the end of the keywords.";

// The message that refuses `keywords` (leading and trailing white space is
// ignored), or nullopt when the expression is acceptable.
std::optional<std::string_view> CheckKeywords(std::string_view keywords);

// Leaving the Relevancy page: trims `keywords` in place and answers true when
// it may be stored; otherwise shows the refusing message (OK button) and
// answers false, leaving `keywords` as typed.
bool ValidateKeywords(std::string& keywords, UserInterfacePort& ui);
bool ValidateKeywords(CompactString& keywords, UserInterfacePort& ui);  // a record's field

// Search areas; each has its bit in the search mask.
enum class SearchArea : std::uint8_t {
  Other = 0,
  Text = 1,
  ImageNames = 2,
  Links = 3,
  Title = 4,
  Comments = 5
};

namespace search_bit {
inline constexpr std::uint8_t kText = 0x01;
inline constexpr std::uint8_t kImageNames = 0x02;
inline constexpr std::uint8_t kLinks = 0x04;
inline constexpr std::uint8_t kTitle = 0x08;
inline constexpr std::uint8_t kComments = 0x10;
inline constexpr std::uint8_t kOther = 0x20;
}  // namespace search_bit

std::uint8_t AreaBit(SearchArea area);

enum class KeywordOperator : std::uint8_t { And, Or };

// A compiled expression; all lists are in keyword order. operators[i] joins
// keyword i and keyword i + 1 (the list may be one shorter or as long as the
// keyword list).
struct KeywordExpression {
  std::vector<std::string> keywords;  // lower-cased, stars removed
  std::vector<bool> negated;
  std::vector<bool> left_boundary;   // false when the keyword began with "*"
  std::vector<bool> right_boundary;  // false when the keyword ended with "*"
  std::vector<KeywordOperator> operators;
};

// Never fails: terms that break the grammar (possible in imported items) are
// absorbed by the compilation rules, so "A NOT B" means A OR NOT B.
KeywordExpression CompileKeywords(std::string_view keywords);

// The search state of one page preparation. The scan feeds it: EnterArea at
// every tag and text run, the gathered lower-cased text through
// keyword_text(), and a block-end search, BlockRelevant and CloseBlock at
// every block boundary.
class KeywordScan {
 public:
  KeywordScan(const KeywordExpression& expression, std::uint8_t search_mask);

  // A tag with its lower-cased name ("<a", "<!--", ...).
  void EnterArea(std::string_view tag_name);
  // The same with the tag's area already known (see AreaOfTag).
  void EnterTagArea(SearchArea tag_area) { SwitchTo(tag_area); }
  static SearchArea AreaOfTag(std::string_view tag_name);
  // A text character other than LF.
  void EnterTextArea();

  SearchArea area() const { return area_; }
  // Whether text gathered now would ever be searched; the scan skips
  // gathering it otherwise.
  bool Gathering() const { return Searches(area_); }
  bool Searches(SearchArea area) const { return (mask_ & AreaBit(area)) != 0; }
  std::string& keyword_text() { return keyword_text_; }
  void AppendLowered(std::string_view raw);

  // Searches the gathered text for the keywords not yet found in the block;
  // answers BlockRelevant().
  bool SearchKeywordText();
  // At a block boundary: searches the gathered text when the current area is
  // searched and the text is not empty, then empties it.
  void SearchAtBlockEnd();

  bool BlockRelevant() const;
  // Merges the block's found flags into the page's and drops them.
  void CloseBlock();
  // Drops the block's found flags without merging (the title rule).
  void ClearBlock();
  bool EvaluatePage() const;

 private:
  void SwitchTo(SearchArea next);

  const KeywordExpression& expression_;
  std::uint8_t mask_;
  SearchArea area_ = SearchArea::Other;
  std::string keyword_text_;
  std::vector<char> block_found_;  // empty until a search in this block
  std::vector<char> page_found_;   // empty until a searched block was closed
};

// Whether `text` (already lower-cased) holds keyword `index` of `expression`
// with its word boundaries.
bool FindKeyword(const KeywordExpression& expression, std::size_t index, std::string_view text);

}  // namespace tl
