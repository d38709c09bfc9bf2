// The HTML scan: one pass over the page that cuts it into blocks at block
// boundary tags, sums each block's checksum, writes the blocks with their
// markers and the header block, searches the keywords and collects links.
//
// Two buffers hold what is not written yet: the block body, and the pending
// text, which is the tag being read. A boundary tag stays pending while the
// block it ends is written, so it always follows the block's end marker.

#include <charconv>
#include <cstring>
#include <optional>

#include "analysis/html_tags.h"
#include "analysis/page_links.h"
#include "analysis/page_scan.h"
#include "analysis/text_util.h"
#include "analysis/version_format.h"

namespace tl {

namespace {

constexpr std::size_t kNameLimit = 79;  // characters, as for every name
constexpr std::size_t kShortName = 16;  // tag name bytes after the "<" folded one by one

// The first `limit` UTF-8 characters of `text`, never cutting a sequence.
std::string_view FirstCharacters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

SearchArea AreaOf(TagKind kind) {
  switch (kind) {
    case TagKind::kTitle:
      return SearchArea::Title;
    case TagKind::kLink:
      return SearchArea::Links;
    case TagKind::kImage:
      return SearchArea::ImageNames;
    case TagKind::kComment:
      return SearchArea::Comments;
    default:
      return SearchArea::Other;
  }
}

class HtmlScanner {
 public:
  HtmlScanner(InputFile& in, OutputFile& out, ScanContext& context)
      : in_(in), out_(out), context_(context), keywords_(context.keywords) {
    body_.reserve(64 * 1024);
  }

  ScanOutcome Run() {
    int c = in_.Get();
    while (c >= 0 && !outcome_.stopped && !outcome_.disk_full)
      c = c == '<' ? HandleTag() : HandleTextRun();
    if (!outcome_.stopped && !outcome_.disk_full) FinishPage();
    if (keywords_ && !outcome_.stopped) outcome_.keyword_result = keywords_->EvaluatePage();
    return outcome_;
  }

 private:
  bool Counts(std::uint8_t bit) const {
    return content_started_ && (context_.change_mask & bit) != 0;
  }
  bool Gathering() const { return keywords_ && keywords_->Gathering(); }

  std::string_view LinkText() const {
    return context_.name.empty() ? context_.location : std::string_view(context_.name);
  }

  // Writes the body and then the pending text; with an identifier the body
  // is framed by the block markers. The identifier is used once: later
  // writes in the same boundary step (the header) go without markers.
  void WriteBlock() {
    if (id_) {
      WriteMarkedBlock(out_, *id_, body_, relevant_, pending_);
      id_.reset();
    } else {
      out_.Write(body_);
      out_.Write(pending_);
    }
    body_.clear();
    pending_.clear();
    if (out_.disk_full()) outcome_.disk_full = true;
  }

  void InsertHeader() {
    AppendHeaderBlock(body_, context_.date, context_.location, LinkText());
    header_inserted_ = true;
    header_needed_ = false;
  }

  // Reads the tag's name after its "<" into the pending text; leaves the
  // character that ended it in terminator_ (-1 at the end of the page).
  void ReadTagName() {
    previous_line_break_ = tag_.line_break;
    name_.clear();
    name_.push_back('<');
    pending_.clear();
    pending_.push_back('<');
    terminator_ = -1;
    if (ReadWholeTagName()) {
      tag_ = ClassifyTag(name_);
      return;
    }
    while (in_.Refill()) {
      const char* const start = in_.cur();
      const char* const stop = in_.end();
      const char* p = start;
      bool comment = false;
      // The first characters one by one: a name that grows to "<!--" stops.
      for (; p < stop && name_.size() < 4; ++p) {
        const char c = *p;
        if (c == '>' || c == ' ' || c == '\n') break;
        name_.push_back(LowerAscii(c));
        if (name_.size() == 4 && name_[1] == '!' && name_[2] == '-' && name_[3] == '-') {
          comment = true;
          ++p;
          break;
        }
      }
      if (!comment && name_.size() >= 4) {
        const char* const rest = p;
        while (p < stop && *p != '>' && *p != ' ' && *p != '\n') ++p;
        AppendLowerAscii(name_, std::string_view(rest, static_cast<std::size_t>(p - rest)));
      }
      pending_.append(start, static_cast<std::size_t>(p - start));
      in_.Consume(static_cast<std::size_t>(p - start));
      if (comment) {
        terminator_ = '-';
        break;
      }
      if (p < stop) {
        terminator_ = static_cast<unsigned char>(*p);
        pending_.push_back(*p);
        in_.Consume(1);
        break;
      }
    }
    tag_ = ClassifyTag(name_);
  }

  // Most names lie whole in the buffer: taken in one step, with the same
  // outcome as the character steps below. False, with nothing taken, when the
  // buffer ends first.
  bool ReadWholeTagName() {
    if (!in_.Refill()) return false;
    const char* const start = in_.cur();
    const char* const stop = in_.end();
    if (stop - start >= 3 && start[0] == '!' && start[1] == '-' && start[2] == '-') {
      name_.append("!--");
      pending_.append(start, 3);
      in_.Consume(3);
      terminator_ = '-';
      return true;
    }
    const char* p = start;
    while (p < stop && *p != '>' && *p != ' ' && *p != '\n') ++p;
    // A name cut by the buffer's end might still grow into a comment.
    if (p == stop) return false;
    const auto length = static_cast<std::size_t>(p - start);
    if (length < kShortName) {
      // Most names are a few letters: folded straight into the name in place
      // of the bulk routine, whose set-up would cost more than the folding
      // (and not through a copy on the stack, which the processor would
      // read back before the bytes have landed).
      for (std::size_t i = 0; i < length; ++i) name_.push_back(LowerAscii(start[i]));
    } else {
      AppendLowerAscii(name_, std::string_view(start, length));
    }
    pending_.append(start, length + 1);
    terminator_ = static_cast<unsigned char>(*p);
    in_.Consume(length + 1);
    return true;
  }

  // Appends up to and including the next ">" (or to the end of the page) to
  // `to`, unless the name already ended with ">".
  void ReadRestOfTag(std::string& to) {
    if (terminator_ == '>' || terminator_ < 0) return;
    while (in_.Refill()) {
      const char* p = in_.cur();
      const std::size_t n = static_cast<std::size_t>(in_.end() - p);
      const char* gt = static_cast<const char*>(std::memchr(p, '>', n));
      const std::size_t take = gt ? static_cast<std::size_t>(gt - p) + 1 : n;
      to.append(p, take);
      in_.Consume(take);
      if (gt) return;
    }
  }

  // A comment goes straight into the body: it may be long.
  void ReadComment() {
    body_.append(pending_);
    pending_.clear();
    const std::size_t start = body_.size() - 4;
    while (!(body_.size() - start >= 5 && std::string_view(body_).ends_with("-->")) &&
           in_.Refill()) {
      const char* p = in_.cur();
      const std::size_t n = static_cast<std::size_t>(in_.end() - p);
      const char* gt = static_cast<const char*>(std::memchr(p, '>', n));
      const std::size_t take = gt ? static_cast<std::size_t>(gt - p) + 1 : n;
      body_.append(p, take);
      in_.Consume(take);
    }
    if (Gathering()) keywords_->AppendLowered(std::string_view(body_).substr(start));
  }

  void LinkTag() {
    ReadRestOfTag(pending_);
    lowered_.clear();
    AppendLowerAscii(lowered_, pending_);
    if (auto target = FindLinkTarget(lowered_)) {
      if (Counts(change_bit::kLinks))
        for (std::size_t i = 0; i < target->length; ++i)
          checksum_.Add(lowered_[target->offset + i]);
      if (context_.links) {
        if (auto link = MakeAbsoluteLink(
                std::string_view(pending_).substr(target->offset, target->length), context_.base))
          context_.links->push_back(std::move(*link));
      }
    }
  }

  void ImageTag() {
    ReadRestOfTag(pending_);
    lowered_.clear();
    AppendLowerAscii(lowered_, pending_);
    if (auto name = FindImageName(lowered_)) {
      if (Counts(change_bit::kImageNames))
        for (std::size_t i = 0; i < name->length; ++i) checksum_.Add(lowered_[name->offset + i]);
    }
  }

  // Called with the "<" just read; answers the next character to handle.
  int HandleTag() {
    if (StopRequested(context_.item)) {
      outcome_.stopped = true;
      return -1;
    }
    ReadTagName();
    if (keywords_) keywords_->EnterTagArea(AreaOf(tag_.kind));
    if (!header_inserted_ && !tag_.head) {
      content_started_ = true;
      header_needed_ = true;
    }

    if (tag_.listed_inline || (tag_.line_break && !previous_line_break_)) {
      if (tag_.kind == TagKind::kComment) {
        ReadComment();
        return in_.Get();
      }
      if (tag_.kind == TagKind::kLink)
        LinkTag();
      else if (tag_.kind == TagKind::kImage)
        ImageTag();
      else
        ReadRestOfTag(pending_);
      if (Gathering()) keywords_->AppendLowered(pending_);
      body_.append(pending_);
      pending_.clear();
      return in_.Get();
    }
    if (tag_.kind == TagKind::kTitle) return TitleTag();
    BoundaryTag();
    return in_.Get();
  }

  int TitleTag() {
    id_.reset();
    WriteBlock();  // without markers, whatever the checksum; the checksum goes on
    if (keywords_) keywords_->ClearBlock();
    if (terminator_ < 0) return -1;
    const std::size_t start = body_.size();
    int next = -1;
    while (in_.Refill()) {
      const char* p = in_.cur();
      const std::size_t n = static_cast<std::size_t>(in_.end() - p);
      const char* lt = static_cast<const char*>(std::memchr(p, '<', n));
      const std::size_t take = lt ? static_cast<std::size_t>(lt - p) : n;
      body_.append(p, take);
      in_.Consume(take);
      if (lt) {
        in_.Consume(1);
        next = '<';
        break;
      }
    }
    const std::string_view title = std::string_view(body_).substr(start);
    if (Gathering()) keywords_->AppendLowered(title);
    context_.name.assign(FirstCharacters(title, kNameLimit));
    return next;
  }

  void BoundaryTag() {
    if (tag_.kind == TagKind::kFrameset) {
      // Comment the frameset out; the marker goes right before the tag (not
      // into the body, where it would swallow the block's end marker).
      if (frameset_depth_ == 0) pending_.insert(0, "<!--");
      ++frameset_depth_;
    } else if (tag_.kind == TagKind::kFramesetEnd) {
      if (frameset_depth_ > 0 && --frameset_depth_ == 0) pending_.append("-->");
    } else if (tag_.kind == TagKind::kNoframes) {
      pending_.insert(0, "<!--");
      pending_.append("-->");
    }
    ReadRestOfTag(pending_);

    EndBlock();
    if (keywords_ && Gathering()) keywords_->AppendLowered(pending_);

    const bool body_tag = tag_.kind == TagKind::kBody;
    if (body_tag) WriteBlock();
    if (header_needed_) {
      InsertHeader();
      WriteBlock();
    }
    if (!body_tag && (id_ || !body_.empty() || !pending_.empty())) WriteBlock();

    checksum_.Reset();
    id_.reset();
    relevant_ = false;
    if (keywords_) keywords_->CloseBlock();
    // Two line breaks in a row end a block; the name is then forgotten, so
    // that a third one is inline again.
    if (tag_.line_break && previous_line_break_) tag_.line_break = false;
  }

  // Text up to the next "<" or the end of the page; its first character,
  // just read, is taken again from the buffer with the rest.
  int HandleTextRun() {
    run_start_ = body_.size();
    run_has_text_ = false;
    in_.Unget();
    int next = -1;
    while (!outcome_.disk_full && in_.Refill()) {
      const char* p = in_.cur();
      const std::size_t n = static_cast<std::size_t>(in_.end() - p);
      const char* lt = static_cast<const char*>(std::memchr(p, '<', n));
      const char* stop = lt ? lt : p + n;
      TakeText(p, stop);
      in_.Consume(static_cast<std::size_t>(stop - p));
      if (lt) {
        in_.Consume(1);
        next = '<';
        break;
      }
    }
    if (keywords_) {
      if (run_has_text_) keywords_->EnterTextArea();
      if (Gathering()) keywords_->AppendLowered(std::string_view(body_).substr(run_start_));
    }
    return next;
  }

  void TakeText(const char* p, const char* stop) {
    if (!header_inserted_) {
      // Until the content starts every character is looked at on its own.
      for (const char* c = p; c < stop; ++c) {
        if (!IsSpaceChar(*c)) {
          content_started_ = true;
          body_.append(p, static_cast<std::size_t>(c - p));
          p = c;
          InsertHeaderBeforeRun();
          TakeText(p, stop);
          return;
        }
        if (*c != '\n') {
          run_has_text_ = true;
          if (Counts(change_bit::kText)) checksum_.Add(*c);
        }
      }
      body_.append(p, static_cast<std::size_t>(stop - p));
      return;
    }
    if (!run_has_text_)
      for (const char* c = p; c < stop; ++c)
        if (*c != '\n') {
          run_has_text_ = true;
          break;
        }
    if ((context_.change_mask & change_bit::kText) != 0) checksum_.AddRaw(TextRunWeight(p, stop));
    body_.append(p, static_cast<std::size_t>(stop - p));
  }

  // The header goes before the run; the run's blanks read so far are held
  // back and stay in the body.
  void InsertHeaderBeforeRun() {
    held_.assign(body_, run_start_, std::string::npos);
    body_.resize(run_start_);
    InsertHeader();
    id_.reset();
    WriteBlock();
    body_.swap(held_);
    run_start_ = 0;
  }

  // A block ends: its identifier (a block of zero sum has none) and whether
  // the keywords found it relevant.
  void EndBlock() {
    if (checksum_.value() > 0) {
      id_ = checksum_.value();
      context_.identifiers.push_back(*id_);
    }
    if (keywords_) {
      keywords_->SearchAtBlockEnd();
      relevant_ = keywords_->BlockRelevant();
    }
  }

  // The end of the page closes the last block like a boundary, so that text
  // after the last boundary tag takes part in the comparison and the search.
  void FinishPage() {
    EndBlock();
    if (id_ || !body_.empty() || !pending_.empty()) WriteBlock();
    if (keywords_) keywords_->CloseBlock();
  }

  InputFile& in_;
  OutputFile& out_;
  ScanContext& context_;
  KeywordScan* keywords_;
  ScanOutcome outcome_;

  std::string body_;
  std::string pending_;
  std::string held_;
  std::string lowered_;
  std::string name_;
  TagClass tag_;
  bool previous_line_break_ = false;
  int terminator_ = -1;
  std::size_t run_start_ = 0;
  bool run_has_text_ = false;

  Checksum checksum_;
  std::optional<std::int32_t> id_;
  bool relevant_ = false;
  bool content_started_ = false;
  bool header_inserted_ = false;
  bool header_needed_ = false;
  int frameset_depth_ = 0;
};

}  // namespace

ScanOutcome ScanHtml(InputFile& page, OutputFile& out, ScanContext& context) {
  return HtmlScanner(page, out, context).Run();
}

}  // namespace tl
