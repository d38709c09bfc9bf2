/*
 * Checks typed keyword expressions, compiles them into parallel lists and searches a page for
 * them. Gathered text is searched when the area changes or the block ends, and hits set
 * per-keyword flags for the block. Closing the block merges these into the page's flags, which
 * alone decide the expression, so its keywords may lie in different blocks. CloseBlock must
 * therefore run before EvaluatePage. An empty page list means nothing was searched, which counts
 * as a match.
 */
#include "analysis/relevancy.h"

#include <algorithm>

#include "analysis/text_util.h"

namespace tl {

namespace {

bool IsOperatorTerm(std::string_view term) {
  return term == "AND" || term == "OR" || term == "NOT";
}

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpaceChar(text[begin])) ++begin;
  while (end > begin && IsSpaceChar(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// Remembering only the previous term is enough for the operator rules: "a AND OR b" is refused at
// OR because AND precedes it, and "a AND NOT" after the loop because NOT came last. Blank input is
// accepted.
std::optional<std::string_view> CheckKeywords(std::string_view keywords) {
  const std::string_view trimmed = Trim(keywords);
  if (std::count(trimmed.begin(), trimmed.end(), '"') % 2 != 0) return kQuotesNotMatched;
  if (trimmed.empty()) return std::nullopt;

  // One trailing space ends the last term; runs of spaces count as one.
  std::string text;
  text.reserve(trimmed.size() + 1);
  for (char c : trimmed) {
    if (c == ' ' && !text.empty() && text.back() == ' ') continue;
    text.push_back(c);
  }
  text.push_back(' ');

  std::string_view previous;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string_view term;
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);  // exists: the count is even
      term = std::string_view(text).substr(i, close - i + 1);
      i = close + 2;  // the character after the closing quote is skipped
    } else {
      const std::size_t space = text.find(' ', i);
      term = std::string_view(text).substr(i, space - i);
      i = space + 1;
    }
    if (term == "AND" || term == "OR") {
      if (previous.empty()) return kOperatorAtBeginning;
      if (IsOperatorTerm(previous)) return kMissingKeyword;
    } else if (term == "NOT") {
      // An opening NOT lands here too, since the previous term is then empty.
      if (previous != "AND") return kNotWithoutAnd;
    }
    previous = term;
  }
  if (IsOperatorTerm(previous)) return kOperatorAtEnd;
  return std::nullopt;
}

namespace {

template <class Text>
bool ValidateInPlace(Text& keywords, UserInterfacePort& ui) {
  if (auto problem = CheckKeywords(keywords)) {
    ui.ShowMessage(std::string(*problem), std::string(), MessageIcon::Warning, MessageButtons::Ok);
    return false;
  }
  // Trim answers a view of the characters it was given, so a separate string is built before they
  // are overwritten.
  keywords = std::string(Trim(keywords));
  return true;
}

}  // namespace

bool ValidateKeywords(std::string& keywords, UserInterfacePort& ui) {
  return ValidateInPlace(keywords, ui);
}
bool ValidateKeywords(CompactString& keywords, UserInterfacePort& ui) {
  return ValidateInPlace(keywords, ui);
}

// The bits do not follow the enumerators' numbers: Other is 0 but has bit 0x20. A value outside
// the enumeration gets 0, which matches no mask.
std::uint8_t AreaBit(SearchArea area) {
  switch (area) {
    case SearchArea::Other:
      return search_bit::kOther;
    case SearchArea::Text:
      return search_bit::kText;
    case SearchArea::ImageNames:
      return search_bit::kImageNames;
    case SearchArea::Links:
      return search_bit::kLinks;
    case SearchArea::Title:
      return search_bit::kTitle;
    case SearchArea::Comments:
      return search_bit::kComments;
  }
  return 0;
}

KeywordExpression CompileKeywords(std::string_view keywords) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  for (char c : keywords) {
    if (c == '"') {
      if (quoted && !token.empty()) tokens.push_back(std::move(token)), token.clear();
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == ',')) {
      if (!token.empty()) tokens.push_back(std::move(token)), token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));

  enum class State { Start, AfterOperator, AfterKeyword, Negating };
  State state = State::Start;
  bool last_was_keyword = false;
  KeywordExpression expression;
  for (std::string& t : tokens) {
    if (t == "AND" || t == "OR") {
      // An operator counts only right after a keyword; "a AND OR b" keeps the AND and drops the
      // OR.
      if (state == State::AfterKeyword) {
        expression.operators.push_back(t == "AND" ? KeywordOperator::And : KeywordOperator::Or);
        state = State::AfterOperator;
        last_was_keyword = false;
      }
      continue;
    }
    if (t == "NOT") {
      // NOT came without an AND, so an OR is supplied; after "a AND" the state is AfterOperator
      // and the recorded AND stands.
      if (state == State::AfterKeyword) {
        expression.operators.push_back(KeywordOperator::Or);
        last_was_keyword = false;
      }
      state = State::Negating;
      continue;
    }
    LowerAsciiInPlace(t);
    bool right = true;
    bool left = true;
    // "*art*" becomes "art" with neither boundary required. A lone "*" leaves an empty keyword,
    // hence the second emptiness test.
    if (!t.empty() && t.back() == '*') t.pop_back(), right = false;
    if (!t.empty() && t.front() == '*') t.erase(0, 1), left = false;
    expression.keywords.push_back(std::move(t));
    expression.negated.push_back(state == State::Negating);
    expression.left_boundary.push_back(left);
    expression.right_boundary.push_back(right);
    // The flag stays set through bare keywords: "a b c" adds an OR at b and another at c.
    if (last_was_keyword)
      expression.operators.push_back(KeywordOperator::Or);
    else
      last_was_keyword = true;
    state = State::AfterKeyword;
  }
  return expression;
}

// "art" in "cart art": the hit at 1 fails because "c" precedes it, the search resumes at 4, and
// the hit at 5 passes between a space and the end of the text. Bytes of 128 and above count as
// boundaries.
bool FindKeyword(const KeywordExpression& expression, std::size_t index, std::string_view text) {
  const std::string& keyword = expression.keywords[index];
  const bool left = expression.left_boundary[index];
  const bool right = expression.right_boundary[index];
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(keyword, from);
    if (at == std::string_view::npos) return false;
    const std::size_t end = at + keyword.size();
    const bool left_ok = !left || at == 0 || !IsAsciiAlnum(text[at - 1]);
    const bool right_ok = !right || end >= text.size() || !IsAsciiAlnum(text[end]);
    if (left_ok && right_ok) return true;
    from = std::max(end, at + 1);  // an empty keyword must still move on
  }
}

KeywordScan::KeywordScan(const KeywordExpression& expression, std::uint8_t search_mask)
    : expression_(expression), mask_(search_mask) {}

// Within one area the gathered text keeps growing. On a change it is searched under the old area's
// bit, so area_ is set last; the clearing keeps phrases from matching across two areas.
void KeywordScan::SwitchTo(SearchArea next) {
  if (next == area_) return;
  if ((mask_ & AreaBit(area_)) != 0) SearchKeywordText();
  keyword_text_.clear();
  area_ = next;
}

SearchArea KeywordScan::AreaOfTag(std::string_view tag_name) {
  if (tag_name == "<title") return SearchArea::Title;
  if (tag_name == "<a" || tag_name == "<area") return SearchArea::Links;
  if (tag_name == "<img") return SearchArea::ImageNames;
  if (tag_name.starts_with("<!--")) return SearchArea::Comments;
  // Closing tags land here, so "</title" is what ends the Title area.
  return SearchArea::Other;
}

void KeywordScan::EnterArea(std::string_view tag_name) { SwitchTo(AreaOfTag(tag_name)); }

void KeywordScan::EnterTextArea() {
  if (area_ == SearchArea::Title || area_ == SearchArea::Comments) return;
  SwitchTo(SearchArea::Text);
}

void KeywordScan::AppendLowered(std::string_view raw) { AppendLowerAscii(keyword_text_, raw); }

bool KeywordScan::SearchKeywordText() {
  const std::size_t count = expression_.keywords.size();
  if (block_found_.size() != count) block_found_.assign(count, 0);
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    // A set flag stays set for the block, so hits from its earlier areas are kept and not searched
    // for again.
    if (!block_found_[i]) block_found_[i] = FindKeyword(expression_, i, keyword_text_);
    any = any || block_found_[i];
  }
  return any;
}

void KeywordScan::SearchAtBlockEnd() {
  if (keyword_text_.empty() || !Gathering()) return;
  SearchKeywordText();
  // Searched text belongs to the block just closed. Kept, it would be searched
  // again at every following boundary: a run of adjacent tags would cost
  // quadratic time and could only repeat what this block already merged.
  keyword_text_.clear();
}

bool KeywordScan::BlockRelevant() const {
  return std::any_of(block_found_.begin(), block_found_.end(), [](char f) { return f != 0; });
}

void KeywordScan::CloseBlock() {
  // After an unsearched block this assigns zero entries, so the page list stays empty until a
  // searched block closes.
  if (page_found_.empty()) page_found_.assign(block_found_.size(), 0);
  for (std::size_t i = 0; i < block_found_.size() && i < page_found_.size(); ++i)
    if (block_found_[i]) page_found_[i] = 1;
  block_found_.clear();
}

void KeywordScan::ClearBlock() { block_found_.clear(); }

// "a b AND c" has the operators OR, AND. With b and c found but not a, the first group ends false
// at the OR, running restarts as true, b and c keep it true, and the page matches.
bool KeywordScan::EvaluatePage() const {
  if (page_found_.empty()) return true;
  bool any_group = false;
  bool running = true;
  for (std::size_t i = 0; i < expression_.keywords.size(); ++i) {
    const bool found = i < page_found_.size() && page_found_[i] != 0;
    running = running && (expression_.negated[i] ? !found : found);
    if (i < expression_.operators.size() && expression_.operators[i] == KeywordOperator::Or) {
      any_group = any_group || running;
      running = true;
    }
  }
  return any_group || running;
}

}  // namespace tl
