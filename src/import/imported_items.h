// The Subjects and Channels one import makes: new records in the item table
// with the start values of a new item, their cache names, the modified flag
// and the tree messages, one item at a time.
//
// An import can bring hundreds of thousands of entries, so the names already
// in use are collected once per Subject and kept here, indexed by prefix. Each
// of the two "too many" messages is shown at most once per import.
//
// Threads: the front end's thread, like the commands; one import at a time.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/cache_layout.h"
#include "model/doc.h"

namespace tl {

class ImportedItems {
 public:
  explicit ImportedItems(CWathDoc& doc);

  // A new top-level Subject named `name` (cut to 79 characters), or nullopt
  // when it could not be made: no directory name was left (the message was
  // shown) or no record could be made (exhausted() is true then).
  std::optional<int> AddSubject(std::string_view name);

  // A new never-retrieved Channel in `subject`, a Subject made by AddSubject.
  // False when no file name was left for it in the Subject (the message was
  // shown) or no record could be made.
  bool AddChannel(int subject, std::string_view name, std::string_view location);

  // No record could be made: the import stops, keeping what it made.
  bool exhausted() const { return exhausted_; }
  // A message was shown.
  bool told() const { return told_subject_ || told_channel_; }
  // The new Ids, in the order the items were made.
  const std::vector<int>& created() const { return created_; }

 private:
  struct SubjectFiles {
    std::string dir;        // its SubjectDir
    ChannelDirsInUse used;  // ChannelDir values in the directory
  };

  void Announce(int id);

  CWathDoc& doc_;
  std::set<std::string> dirs_in_use_;  // SubjectDir values of the items before the import
  SubjectDirMaker subject_dirs_;
  std::map<int, SubjectFiles> subjects_;
  std::vector<int> created_;
  bool exhausted_ = false;
  bool told_subject_ = false;
  bool told_channel_ = false;
};

}  // namespace tl
