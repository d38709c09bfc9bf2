// Where stored versions live and how their names are made.
//
// A stored version is cache_dir + SubjectDir + ChannelDir + VersionTag + FileExt.
// SubjectDir ends in '/'. VersionTag "00" is the current version, "01".."99"
// the older ones ("01" the newest). Names already in use are judged from the
// item records, which the caller collects; only MakeSubjectDir looks at the disk.
//
// Threads: pure functions, any thread; MakeSubjectDir creates a directory.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/profile.h"

namespace tl {

// Older versions are numbered 1..99; a tag has two digits, so there is no 100th.
inline constexpr int kMaxOlderVersions = 99;

// Creates the Subject's directory below cache_dir and answers its name with a
// trailing '/', or "" when every candidate name is taken.
std::string MakeSubjectDir(const std::string& cache_dir, std::string_view subject_name);

// The file-name prefix of a new Channel, or nullopt when every candidate is in
// use within the Subject (handing out a used name would let two items share
// their version files).
std::optional<std::string> MakeChannelDir(std::string_view channel_name, int kind,
                                          const std::vector<std::string>& used);
// The same over a sorted set: for callers that add many Channels to one
// Subject and keep the names in use between calls.
std::optional<std::string> MakeChannelDirAmong(std::string_view channel_name, int kind,
                                               const std::set<std::string>& used);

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
