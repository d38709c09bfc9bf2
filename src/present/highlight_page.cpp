#include "present/highlight_page.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/version_compare.h"
#include "analysis/version_format.h"
#include "base/file_holders.h"
#include "model/cache_layout.h"
#include "present/highlight_markup.h"
#include "present/staging_buffer.h"

namespace tl {

namespace {

// Kinds of the block being handled and of the last block written.
constexpr int kNewBlock = 0;
constexpr int kUnchangedBlock = 1;
constexpr int kDeletedBlock = 5;

// The generator's working state is one per program in spirit: generations
// take turns.
std::mutex generation_lock;

bool EqualsUpper(std::string_view tag, std::string_view upper) {
  if (tag.size() != upper.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char c = tag[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The identifier of a block marker: "<!--mV" 123 "-->" with the start
// prefix, "<!--/mV" 123 "-->" (or 123R) with the end prefix.
std::optional<std::string> MarkerIdentifier(std::string_view tag, std::string_view prefix) {
  if (!tag.starts_with(prefix) || !tag.ends_with("-->")) return std::nullopt;
  std::string_view id = tag.substr(prefix.size(), tag.size() - prefix.size() - 3);
  if (id.empty()) return std::nullopt;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool digit = id[i] >= '0' && id[i] <= '9';
    const bool relevant_mark = id[i] == 'R' && i + 1 == id.size() && i > 0;
    if (!digit && !relevant_mark) return std::nullopt;
  }
  return std::string(id);
}

class HighlightGenerator {
 public:
  HighlightGenerator(const ProfileValues& item, const HighlightRequest& request, std::FILE* out)
      : style_(PresentationOf(item)), out_(out) {
    show_relevant_ = request.range == kShowRelevant;
    only_updates_ = request.only_updates;
    include_deleted_ = request.include_deleted && !show_relevant_;
    only_relevant_ = request.only_relevant;
    group_ = item.GroupChanges != 0;
    base_ = request.cache_dir + item.SubjectDir + item.ChannelDir;
  }

  // Answers false when a version cannot be opened.
  bool Run(int first, int last) {
    for (int n = first; n < last; ++n) {
      if (!RunPair(n, n == first)) return false;
    }
    return true;
  }

 private:
  // Highlighting reads the prepared form, which is always an HTML file.
  std::string VersionFile(int n) const { return base_ + VersionTagOf(n) + ".htm"; }

  bool RunPair(int n, bool first_pair) {
    UniqueFile newer(std::fopen(VersionFile(n).c_str(), "rb"));
    if (!newer) return false;
    UniqueFile older;
    if (!show_relevant_) {
      older.reset(std::fopen(VersionFile(n + 1).c_str(), "rb"));
      if (!older) return false;
    }
    ReadBlockList(newer.get(), newer_list_);
    if (!show_relevant_) {
      ReadBlockList(older.get(), older_list_);
      PairBlocks(newer_list_, older_list_);
    }
    IndexOlderList();

    std::string newer_date = CopyPrefix(newer.get(), first_pair, newer_open_block_);
    std::string older_date;
    if (!show_relevant_) older_date = CopyPrefix(older.get(), false, older_open_block_);
    WriteDateLine(newer_date, older_date);

    ResetPairState();
    for (const BlockEntry& entry : newer_list_) {
      if (entry.state == BlockState::EndOfList) break;
      if (include_deleted_ && entry.state == BlockState::Paired)
        EmitDeletedBlocks(older.get(), entry.id);
      if (FindBlock(newer.get(), entry.id, only_updates_, Side::Newer)) EmitNewerBlock(entry);
    }
    if (include_deleted_) EmitDeletedBlocks(older.get(), std::nullopt);
    if (table_open_) {
      WriteRaw(TableEnd(close_suffix_));
      table_open_ = false;
    }
    FindBlock(newer.get(), std::nullopt, only_updates_, Side::Newer);
    WriteSegment(kPairEnd);

    older_first_index_.clear();
    newer_list_.clear();
    older_list_.clear();
    return true;
  }

  void ResetPairState() {
    current_kind_ = kUnchangedBlock;
    previous_kind_ = kUnchangedBlock;
    table_open_ = false;
    new_open_tag_.clear();
    old_open_tag_.clear();
    reopen_tag_.clear();
    close_suffix_.clear();
    text_before_.Clear();
    block_text_.Clear();
  }

  // Copies the version's prefix (from after its identifier list up to and
  // including the end of its header block) and answers its date text, the
  // part between the date landmarks, which is left out of the copy.
  // The header may stand inside the first block (always so in a text page,
  // where it opens the first paragraph); that block's identifier goes to
  // `open_block`, so FindBlock knows the block has begun already.
  std::string CopyPrefix(std::FILE* version, bool write, std::optional<std::string>& open_block) {
    open_block.reset();
    std::string marker;  // a tag being read that may be a block marker
    auto watch_markers = [&](char c) {
      if (c == '<') {
        marker.assign(1, c);
        return;
      }
      if (marker.empty()) return;
      marker.push_back(c);
      if (c == '>') {
        if (auto started = MarkerIdentifier(marker, kBlockStartPrefix)) {
          open_block = std::move(started);
        } else if (auto ended = MarkerIdentifier(marker, kBlockEndPrefix)) {
          if (open_block && (*ended == *open_block || *ended == *open_block + "R"))
            open_block.reset();
        }
        marker.clear();
      } else if (marker.size() > 32) {
        marker.clear();  // longer than any marker
      }
    };
    StagingBuffer prefix(kStagingCharacters);
    StagingBuffer date(kStagingCharacters);
    bool in_date = false;
    std::string held;  // raw characters that may still begin a landmark
    auto is_start_of = [&](std::string_view landmark) {
      return held.size() <= landmark.size() && landmark.substr(0, held.size()) == held;
    };
    int c;
    bool finished = false;
    while (!finished && (c = getc_unlocked(version)) != EOF) {
      watch_markers(static_cast<char>(c));
      held.push_back(static_cast<char>(c));
      while (!held.empty()) {
        if (in_date) {
          if (held == kDateEnd) {
            held.clear();
            in_date = false;
            break;
          }
          if (is_start_of(kDateEnd)) break;
          date.Append(held.front());
        } else {
          if (held == kDateStart) {
            held.clear();
            in_date = true;
            break;
          }
          if (held == kHeaderEnd) {
            prefix.Append(held);
            held.clear();
            finished = true;
            break;
          }
          if (is_start_of(kDateStart) || is_start_of(kHeaderEnd)) break;
          prefix.Append(held.front());
        }
        held.erase(0, 1);
      }
    }
    if (!finished) (in_date ? date : prefix).Append(held);
    if (write) {
      prefix.Append('\n');
      WriteSegment(prefix.view());
    }
    return std::string(date.view());
  }

  void WriteDateLine(const std::string& newer_date, const std::string& older_date) {
    StagingBuffer line(kStagingCharacters);
    line.Append("\n<p ALIGN=");
    line.Append("RIGHT>");
    line.Append(newer_date);
    if (!show_relevant_) {
      line.Append(" -- ");
      line.Append(older_date);
    }
    line.Append("<p ALIGN=");
    line.Append("LEFT>\n\n");
    WriteSegment(line.view());
  }

  enum class Side { Newer, Older };

  // Reads on in `version` to the block `id` (nullopt: to the end of the
  // file). The block's text, markers included, goes to the block text; what
  // comes before it to the text-before, which is emptied instead when
  // dropping. Answers whether the block was found; when it was not, the
  // text-before has been written (or dropped).
  bool FindBlock(std::FILE* version, const std::optional<std::string>& id, bool drop_text_before,
                 Side side) {
    block_relevant_ = false;
    std::string start_marker, end_marker, relevant_end_marker;
    if (id) {
      start_marker = std::string(kBlockStartPrefix) + *id + "-->";
      end_marker = std::string(kBlockEndPrefix) + *id + "-->";
      relevant_end_marker = std::string(kBlockEndPrefix) + *id + "R-->";
    }
    bool inside = false;
    std::optional<std::string>& open_block =
        side == Side::Newer ? newer_open_block_ : older_open_block_;
    if (open_block) {
      if (id && *open_block == *id) {  // its start marker was read with the prefix
        if (drop_text_before) text_before_.Clear();
        block_text_.Clear();
        block_text_.Append(start_marker);
        inside = true;
      }
      open_block.reset();
    }
    int c;
    while ((c = getc_unlocked(version)) != EOF) {
      StagingBuffer& target = inside ? block_text_ : text_before_;
      if (c != '<') {
        target.Append(static_cast<char>(c));
        continue;
      }
      tag_.assign(1, '<');
      while ((c = getc_unlocked(version)) != EOF) {
        tag_.push_back(static_cast<char>(c));
        if (c == '>') break;
      }
      if (c == EOF) {  // a tag cut off by the end of the file is plain text
        target.Append(tag_);
        break;
      }
      TrackOpenTag(tag_, side);
      if (id && tag_ == start_marker) {
        if (drop_text_before) text_before_.Clear();
        block_text_.Clear();
        block_text_.Append(start_marker);
        inside = true;
        continue;
      }
      if (inside && (tag_ == end_marker || tag_ == relevant_end_marker)) {
        block_relevant_ = tag_ == relevant_end_marker;
        block_text_.Append(end_marker);  // always without the relevant mark
        return true;
      }
      target.Append(tag_);
    }
    if (drop_text_before) {
      text_before_.Clear();
    } else {
      WriteSegment(text_before_.view());
      text_before_.Clear();
    }
    return false;
  }

  // Keeps the heading or preformatted element open at the current point of
  // one version, so a highlight table can end it and repeat it.
  void TrackOpenTag(std::string_view tag, Side side) {
    const bool closing = tag.size() > 1 && tag[1] == '/';
    const std::size_t name = closing ? 2 : 1;
    std::string remembered;
    if (tag.size() > name + 2 && (tag[name] == 'H' || tag[name] == 'h') && tag[name + 1] >= '1' &&
        tag[name + 1] <= '8' && (tag[name + 2] == '>' || tag[name + 2] == ' ')) {
      remembered = std::string("<H") + tag[name + 1] + ">";
    } else if (EqualsUpper(tag, "<PRE>") || EqualsUpper(tag, "</PRE>")) {
      remembered = "<PRE>";
    } else {
      return;
    }
    std::string& open = side == Side::Newer ? new_open_tag_ : old_open_tag_;
    if (!closing) {
      open = remembered;
      return;
    }
    open.clear();
    if (side == Side::Newer && table_open_) reopen_tag_.clear();
  }

  // Closes the open highlight table when the block at hand may not join it,
  // writes what precedes the block, and opens a table for it when it is to
  // be highlighted.
  void OpenHighlight(bool deleted) {
    if (table_open_ && (!group_ || current_kind_ != previous_kind_)) {
      WriteRaw(TableEnd(close_suffix_));
      table_open_ = false;
      if (!only_updates_) {
        WriteSegment(reopen_tag_);
        if (new_open_tag_.empty()) reopen_tag_.clear();
      }
    }
    if (deleted) {
      // The older version's text-before is never shown.
      text_before_.Clear();
      if (table_open_) WriteRaw("<BR>");
    } else {
      if (table_open_) text_before_.Append("<BR>");
      WriteSegment(text_before_.view());
      text_before_.Clear();
    }
    if (table_open_ || current_kind_ == kUnchangedBlock || (only_relevant_ && !block_relevant_))
      return;
    const bool framed = deleted ? style_.AnyDeleted() : style_.AnyNew();
    if (!framed) return;
    const std::string close_tag = new_open_tag_.empty() ? "" : "</" + new_open_tag_.substr(1);
    WriteRaw(close_tag);
    WriteRaw(TableStart(style_, deleted));
    WriteSegment(deleted ? old_open_tag_ : new_open_tag_);
    // The element ended before the table is the newer version's, so it is
    // the one to repeat after the table, whichever kind the table is.
    reopen_tag_ = new_open_tag_;
    close_suffix_ = CloseSuffix(style_, deleted);
    table_open_ = true;
  }

  void EmitNewerBlock(const BlockEntry& entry) {
    const bool paired = entry.state == BlockState::Paired;
    current_kind_ = paired ? kUnchangedBlock : kNewBlock;
    OpenHighlight(false);
    if (only_updates_ && paired) return;
    if (only_updates_ && only_relevant_ && !block_relevant_) return;
    WriteSegment(block_text_.view());
    previous_kind_ = current_kind_;
  }

  // Handles the older version's entries that come before the first entry
  // with identifier `id` (nullopt, or no such entry: all of them), skipping
  // those already handled; the deleted ones among them are written.
  void EmitDeletedBlocks(std::FILE* older, const std::optional<std::string>& id) {
    std::size_t stop = older_end_;
    if (id) {
      const auto first = older_first_index_.find(*id);
      if (first != older_first_index_.end()) stop = first->second;
    }
    // Every call handles a run from the start of the list, so the entries
    // before older_done_ are all Done already.
    for (std::size_t i = older_done_; i < stop; ++i) {
      BlockEntry& entry = older_list_[i];
      if (entry.state == BlockState::Done) continue;
      const bool found = FindBlock(older, entry.id, true, Side::Older);
      const bool unpaired = entry.state == BlockState::Unpaired;
      entry.state = BlockState::Done;
      // A block missing from a damaged version gets no (empty) table.
      if (!found) continue;
      current_kind_ = unpaired ? kDeletedBlock : kUnchangedBlock;
      OpenHighlight(true);
      if (unpaired && (!only_relevant_ || block_relevant_)) {
        WriteSegment(block_text_.view());
        previous_kind_ = current_kind_;
      }
    }
    older_done_ = std::max(older_done_, stop);
  }

  // Where each identifier first occurs in the older list, and where the list
  // ends, so that finding the run to handle does not walk the list.
  void IndexOlderList() {
    older_first_index_.clear();
    older_done_ = 0;
    older_end_ = 0;
    while (older_end_ < older_list_.size() &&
           older_list_[older_end_].state != BlockState::EndOfList) {
      older_first_index_.try_emplace(older_list_[older_end_].id, older_end_);
      ++older_end_;
    }
  }

  void WriteRaw(std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out_);
  }
  // A segment goes through the staging buffer, so it is cut at its limit.
  void WriteSegment(std::string_view text) {
    staging_.Clear();
    staging_.Append(text);
    WriteRaw(staging_.view());
  }

  const Presentation style_;
  std::FILE* out_;
  std::string base_;
  bool show_relevant_ = false;
  bool only_updates_ = false;
  bool include_deleted_ = false;
  bool only_relevant_ = false;
  bool group_ = false;

  BlockList newer_list_;
  BlockList older_list_;
  std::unordered_map<std::string_view, std::size_t> older_first_index_;
  std::size_t older_done_ = 0;
  std::size_t older_end_ = 0;
  std::optional<std::string> newer_open_block_;
  std::optional<std::string> older_open_block_;
  StagingBuffer text_before_{kStagingCharacters};
  StagingBuffer block_text_{kStagingCharacters};
  StagingBuffer staging_{kStagingCharacters};
  std::string tag_;
  bool block_relevant_ = false;
  bool table_open_ = false;
  int current_kind_ = kUnchangedBlock;
  int previous_kind_ = kUnchangedBlock;
  std::string close_suffix_;
  std::string new_open_tag_;
  std::string old_open_tag_;
  std::string reopen_tag_;
};

}  // namespace

bool GenerateHighlightPage(const CProfile& item, const HighlightRequest& request) {
  const int first = VersionNumberOf(request.first_version);
  if (first < 0) return false;
  int last = first + 1;
  if (!request.range.empty() && request.range != kShowRelevant) {
    last = VersionNumberOf(request.range);
    if (last < 0) return false;
  }
  // Version 99 has no older version to be compared with.
  if (request.range != kShowRelevant && last > kMaxOlderVersions) return false;
  const ProfileValues values = item.Snapshot();

  std::lock_guard guard(generation_lock);
  UniqueFile out(std::fopen(request.output_path.c_str(), "wb"));
  if (!out) return false;
  HighlightGenerator generator(values, request, out.get());
  const bool complete = generator.Run(first, last);
  const bool write_failed = std::ferror(out.get()) != 0;
  const bool close_failed = std::fclose(out.release()) != 0;
  return complete && !write_failed && !close_failed;
}

}  // namespace tl
