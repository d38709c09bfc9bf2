// The text scan (".txt" pages) and the link-only pass over stored versions.

#include <charconv>
#include <cstring>
#include <optional>

#include "analysis/page_links.h"
#include "analysis/page_scan.h"
#include "analysis/text_util.h"
#include "analysis/version_format.h"

namespace tl {

namespace {

// Paragraphs are blocks: a block ends at a LF that directly follows a LF,
// and at the end of the page.
class TextScanner {
 public:
  TextScanner(InputFile& in, OutputFile& out, ScanContext& context)
      : in_(in), out_(out), context_(context), keywords_(context.keywords) {}

  // "a\n\n\nb" gives the blocks "a\n\n", "\n" and "b": after_lf stays set once a block ends, so
  // each further line feed closes a block of its own. Both after_lf and text_ outlast a refill, so
  // a pair split between two buffers still ends a block.
  ScanOutcome Run() {
    const bool count_text = (context_.change_mask & change_bit::kText) != 0;
    bool after_lf = false;
    while (in_.Refill()) {
      const char* p = in_.cur();
      const char* const stop = in_.end();
      const char* block_from = p;
      for (; p < stop; ++p) {
        if (*p != '\n') {
          after_lf = false;
          if (count_text) checksum_.Add(*p);
          continue;
        }
        if (after_lf) {
          text_.append(block_from, static_cast<std::size_t>(p + 1 - block_from));
          block_from = p + 1;
          if (!EndBlock()) {
            in_.Consume(static_cast<std::size_t>(p + 1 - in_.cur()));
            return outcome_;
          }
        }
        after_lf = true;
      }
      text_.append(block_from, static_cast<std::size_t>(stop - block_from));
      in_.Consume(static_cast<std::size_t>(stop - in_.cur()));
    }
    // The last block needs no closing pair, and this call also writes the header for an empty
    // page. It must come before EvaluatePage, which counts closed blocks only; when it fails,
    // keyword_result keeps its default of true.
    if (EndBlock() && keywords_) outcome_.keyword_result = keywords_->EvaluatePage();
    return outcome_;
  }

 private:
  // Answers false when the scan must end (stop request, full disk).
  bool EndBlock() {
    if (StopRequested(context_.item)) {
      outcome_.stopped = true;
      return false;
    }
    bool relevant = false;
    // When the Text area is not searched no flags are set, so EvaluatePage answers true for the
    // page.
    if (keywords_ && keywords_->Searches(SearchArea::Text)) {
      keywords_->keyword_text().clear();
      keywords_->AppendLowered(text_);
      relevant = keywords_->SearchKeywordText();
      keywords_->keyword_text().clear();
    }
    std::optional<std::int32_t> id;
    // Only a positive sum can be an identifier, since readers of the list take digits alone. "Ab"
    // gives 65 + 66 = 131, as does "ab"; spaces add 0, and nothing is added when kText is not in
    // the change mask.
    if (checksum_.value() > 0) {
      id = checksum_.value();
      context_.identifiers.push_back(*id);
    }

    body_.clear();
    // The header goes into the first block's body but not into its checksum, so a new date leaves
    // the identifier as it was.
    if (first_block_) {
      AppendHeaderBlock(body_, context_.date, context_.location, context_.name);
      first_block_ = false;
    }
    const bool only_line_feeds = text_.find_first_not_of('\n') == std::string::npos;
    if (!only_line_feeds) body_.append("<pre>");
    body_.append(text_);
    if (!only_line_feeds) body_.append("</pre>");

    if (id) {
      WriteMarkedBlock(out_, *id, body_, relevant);
    } else {
      out_.Write(body_);
    }
    text_.clear();
    checksum_.Reset();
    if (keywords_) keywords_->CloseBlock();
    if (out_.disk_full()) {
      outcome_.disk_full = true;
      return false;
    }
    return true;
  }

  InputFile& in_;
  OutputFile& out_;
  ScanContext& context_;
  KeywordScan* keywords_;
  ScanOutcome outcome_;
  std::string text_;
  std::string body_;
  Checksum checksum_;
  bool first_block_ = true;
};

}  // namespace

ScanOutcome ScanText(InputFile& page, OutputFile& out, ScanContext& context) {
  return TextScanner(page, out, context).Run();
}

bool ScanLinks(InputFile& page, std::string_view base, const CProfile& item,
               std::vector<std::string>& links) {
  std::string name;
  std::string tag;
  std::string lowered;
  int c = page.Get();
  while (c >= 0) {
    if (c != '<') {
      c = page.Get();
      continue;
    }
    // Links gathered before the stop remain in the list.
    if (StopRequested(item)) return false;
    name.assign("<");
    tag.assign("<");
    while (true) {
      c = page.Get();
      if (c < 0 || c == '>' || c == ' ' || c == '\n') break;
      tag.push_back(static_cast<char>(c));
      name.push_back(LowerAscii(static_cast<char>(c)));
      // A comment's text may follow without a space, so the name is cut here, with c still its
      // last "-".
      if (name == "<!--") break;
    }
    if (name == "<!--") {
      // Links inside comments are not the page's links, as in the HTML scan.
      int a = '-', b = '-';  // the name's own "--" may close it: "<!-->"
      while ((c = page.Get()) >= 0 && !(c == '>' && a == '-' && b == '-')) {
        a = b;
        b = c;
      }
      if (c >= 0) c = page.Get();
      continue;
    }
    if (name != "<a" && name != "<area") continue;  // c is the name's end; go on from there
    if (c >= 0) tag.push_back(static_cast<char>(c));
    while (c >= 0 && c != '>') {
      c = page.Get();
      if (c >= 0) tag.push_back(static_cast<char>(c));
    }
    lowered.clear();
    AppendLowerAscii(lowered, tag);
    // Folding maps byte to byte, so an offset found in the lowered copy fits tag too, and the link
    // keeps its upper-case letters.
    if (auto target = FindLinkTarget(lowered)) {
      if (auto link =
              MakeAbsoluteLink(std::string_view(tag).substr(target->offset, target->length), base))
        links.push_back(std::move(*link));
    }
    if (c >= 0) c = page.Get();
  }
  return true;
}

}  // namespace tl
