// Where stored versions live and how their names are made.
//
// A stored version is cache_dir + SubjectDir + ChannelDir + VersionTag + FileExt.
// SubjectDir ends in '/'. VersionTag "00" is the current version, "01".."99"
// the older ones ("01" the newest). Names already in use are judged from the
// item records, which the caller collects; only MakeSubjectDir looks at the disk.
//
// Threads: pure functions, any thread; MakeSubjectDir creates a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/profile.h"

namespace tl {

// Older versions are numbered 1..99; a tag has two digits, so there is no 100th.
inline constexpr int kMaxOlderVersions = 99;

// Creates the Subject's directory below cache_dir and answers its name with a
// trailing '/', or "" when every candidate name is taken.
std::string MakeSubjectDir(const std::string& cache_dir, std::string_view subject_name);

// MakeSubjectDir for callers that make many Subjects in one go (imports): the
// candidates found taken are not tried again for the next Subject whose name
// gives the same ones, so a hundred folders of one name cost a hundred
// directories made, not five thousand tries. The answers are those of
// MakeSubjectDir unless a directory goes away in the meantime, whose name is
// then left unused.
class SubjectDirMaker {
 public:
  explicit SubjectDirMaker(std::string cache_dir) : cache_dir_(std::move(cache_dir)) {}
  std::string Make(std::string_view subject_name);

 private:
  std::string cache_dir_;
  std::unordered_map<std::string, unsigned> next_;  // by stem: the first number not known taken
};

// The file-name prefix of a new Channel, or nullopt when every candidate is in
// use within the Subject (handing out a used name would let two items share
// their version files).
std::optional<std::string> MakeChannelDir(std::string_view channel_name, int kind,
                                          const std::vector<std::string>& used);

// The ChannelDir values in use in one SubjectDir, kept by callers that add
// many Channels to it (imports), so that each new name costs about as much as
// the names sharing its prefix, not as much as the whole Subject.
class ChannelDirsInUse {
 public:
  ChannelDirsInUse() = default;
  explicit ChannelDirsInUse(const std::vector<std::string>& used);

  // What MakeChannelDir gives a Channel that holds no pages (any Kind but a
  // Channel with Links holding pages), or nullopt when none is free.
  std::optional<std::string> MakeNumbered(std::string_view channel_name) const;
  // `prefix` and the first three lower-case hex digits, 000 to fff, that
  // make a name not in use, or nullopt when all 4096 are.
  std::optional<std::string> FirstFreeNumbered(const std::string& prefix) const;
  // The name is in use from now on.
  void Add(std::string_view channel_dir);

 private:
  // Which of the numbers 000..fff follow one prefix in the names in use.
  class Numbers {
   public:
    void Set(unsigned n);
    std::optional<unsigned> FirstFree() const;

   private:
    std::vector<std::uint64_t> words_;  // bit n % 64 of word n / 64; only as many as needed
  };

  // Names that are not a prefix and three hex digits cannot collide with a
  // numbered one, so only the numbered ones are kept, by prefix.
  std::unordered_map<std::string, Numbers> numbered_;
};

// The file-name prefix of a page found by following links from the Channel
// whose prefix is channel_dir, or nullopt when none is free.
std::optional<std::string> MakePageDir(std::string_view channel_dir,
                                       const std::vector<std::string>& used);

std::string SourceExtOf(std::string_view location);
std::string FileExtOf(std::string_view source_ext);

// "07" for 7; n must lie in 0..kMaxOlderVersions (std::out_of_range otherwise).
std::string VersionTagOf(int n);
// The number of a two-digit tag, or -1 when the text is not one.
int VersionNumberOf(std::string_view tag);

std::string VersionPath(const std::string& cache_dir, const ProfileValues& item, int version);
std::string VersionPath(const std::string& cache_dir, const CProfile& item, int version);
// The path of the file the record itself stands for (its own VersionTag).
std::string StoredFilePath(const std::string& cache_dir, const ProfileValues& item);

// Scratch files of the update worker in connection slot `slot`.
std::string RetrievalFilePath(const std::string& working_dir, int slot, std::string_view file_ext);
std::string PreparationFilePath(const std::string& working_dir, int slot,
                                std::string_view file_ext);

// "07 - [1997/05/06 - 10:30 AM]": an older version's label from its number and
// its LastChangeTime, in local time.
std::string OlderVersionName(int version, std::int32_t last_change_time);

// "%Y/%m/%d - %I:%M %p" in local time.
std::string FormatStamp(std::int32_t time);

}  // namespace tl
