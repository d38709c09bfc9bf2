// The one way command files reach the file system: every path is resolved
// beneath one of the system's directories, from a descriptor of that
// directory, and never through a symbolic link. Below the root no link is
// followed, neither in a middle component nor as the last one; the
// operations then act on the descriptors they opened, so a link planted or
// swapped while a command runs cannot lead outside.
//
// Resolution uses openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where
// the kernel has it, and otherwise walks the path one component at a time
// with O_NOFOLLOW. The roots themselves are the configured directories and
// are opened as configured.
//
// Threads: a ConfinedTree is used by one thread at a time (the interpreter's).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_holders.h"

namespace tl {

// A name inside an opened directory. An empty leaf names the directory
// itself (the path was a root).
struct ConfinedPlace {
  UniqueFd dir;
  std::string leaf;
};

enum class EntryKind { kMissing, kFile, kDirectory, kOther };

class ConfinedTree {
 public:
  // `roots` are absolute directory values ending in '/'. `use_openat2`
  // false forces the component walk (tests run both).
  explicit ConfinedTree(std::vector<std::string> roots, bool use_openat2 = true);

  // Opens the directory that holds the last component of `path`, which must
  // begin with one of the roots (or be a root without its final '/').
  // Nullopt when it begins with none, when a component before the last is
  // missing, not a directory or a link, or names "." or "..".
  std::optional<ConfinedPlace> Locate(std::string_view path) const;

  // Opens the directory `path` itself, under the same rules.
  std::optional<UniqueFd> OpenDirectory(std::string_view path) const;

 private:
  // The longest root that `path` begins with, or nullptr.
  const std::string* RootOf(std::string_view path) const;
  // Opens `relative` (components joined by '/', none empty) beneath `root`.
  UniqueFd OpenBeneath(const UniqueFd& root, const std::string& relative) const;

  std::vector<std::string> roots_;
  bool use_openat2_;
};

// What the name is, without following a link (a link is kOther).
EntryKind KindAt(int dir, const std::string& leaf);
EntryKind KindOf(const ConfinedPlace& place);

// Opens a directory entry as a directory without following a link.
UniqueFd OpenSubdirectory(int dir, const std::string& name);

// The names in `dir` (not "." or "..") that match the pattern of '*' (any
// run of characters) and '?' (any one character), in directory order.
std::vector<std::string> MatchingNames(int dir, std::string_view pattern);
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Removes the entry and, for a directory, everything in it; a link is
// removed, never followed. True when nothing of it is left.
bool RemoveTreeAt(int dir, const std::string& name);

// Copies a regular file (a link as source or target fails). Without
// `overwrite` an existing target fails.
bool CopyFileAt(int from_dir, const std::string& from, int to_dir, const std::string& to,
                bool overwrite);

}  // namespace tl
