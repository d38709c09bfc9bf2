/*
 * Turns absolute paths into an open directory descriptor plus a last name, and offers operations
 * that work from such pairs. Locate picks the root, splits the remainder and opens the directory
 * above the last component, by openat2 or by a walk. The last component is not checked there,
 * since it may be missing or a wildcard pattern; the functions that take a descriptor and a name
 * must therefore refuse links themselves. Failures come back as nullopt, an invalid descriptor,
 * false or an empty list.
 */
#include "script/confined_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tl {

namespace {

// O_DIRECTORY makes the open fail on anything but a directory, and O_CLOEXEC keeps the descriptor
// out of programs started later.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Splits at '/', dropping empty components; nullopt for "." or "..".
std::optional<std::vector<std::string>> Components(std::string_view relative) {
  // "a//b/" gives "a" and "b". Empty text gives an empty list, which is valid and stands for the
  // root itself, whereas ".." is refused rather than resolved.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

int OpenAt2(int dir, const std::string& relative) {
  // Zeroed because the kernel rejects a mode that is not 0 when no file is being created.
  open_how how{};
  how.flags = kDirectoryFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
}

}  // namespace

ConfinedTree::ConfinedTree(std::vector<std::string> roots, bool use_openat2)
    : roots_(std::move(roots)), use_openat2_(use_openat2) {}

const std::string* ConfinedTree::RootOf(std::string_view path) const {
  const std::string* best = nullptr;
  for (const auto& root : roots_) {
    // The final slash makes the prefix end at a component boundary: "/data/" does not accept
    // "/database/x". A root without it is passed over.
    if (root.empty() || root.back() != '/') continue;
    const bool inside = path.substr(0, root.size()) == root ||
                        path == std::string_view(root).substr(0, root.size() - 1);
    // With roots "/data/" and "/data/in/", the path "/data/in/x" belongs to the second, whatever
    // their order in the list.
    if (inside && (!best || root.size() > best->size())) best = &root;
  }
  return best;
}

UniqueFd ConfinedTree::OpenBeneath(const UniqueFd& root, const std::string& relative) const {
  // openat2 fails on an empty path, so the root is duplicated; the caller gets a descriptor of its
  // own, to be closed separately from `root`.
  if (relative.empty()) return UniqueFd(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
  if (use_openat2_) {
    const int fd = OpenAt2(root.get(), relative);
    // Only a kernel without the call leads to the walk. Other errors, such as a link on the way,
    // are final and must not be tried again by other means.
    if (fd >= 0 || errno != ENOSYS) return UniqueFd(fd);
  }
  UniqueFd current(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
  const auto parts = Components(relative);
  if (!parts) return UniqueFd();
  for (const auto& part : *parts) {
    if (!current.valid()) break;
    // The next component is opened from the descriptor of the one before, so nothing already
    // passed is looked up again by name.
    current = OpenSubdirectory(current.get(), part);
  }
  return current;
}

std::optional<ConfinedPlace> ConfinedTree::Locate(std::string_view path) const {
  const std::string* root = RootOf(path);
  if (!root) return std::nullopt;
  // "/data" matches the root "/data/" yet is one character shorter, and substr past the end would
  // throw.
  const std::string_view rest =
      path.size() >= root->size() ? path.substr(root->size()) : std::string_view();
  const auto parts = Components(rest);
  if (!parts) return std::nullopt;
  UniqueFd root_fd(::open(root->c_str(), kDirectoryFlags));
  if (!root_fd.valid()) return std::nullopt;
  ConfinedPlace place;
  std::string middle;
  // For parts "a", "b", "c.txt" the middle becomes "a/b" and the leaf "c.txt". Writing i + 1 <
  // size avoids the wrap-around that size - 1 would have on an empty list.
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    if (!middle.empty()) middle += '/';
    middle += (*parts)[i];
  }
  if (!parts->empty()) place.leaf = parts->back();
  place.dir = OpenBeneath(root_fd, middle);
  if (!place.dir.valid()) return std::nullopt;
  return place;
}

std::optional<UniqueFd> ConfinedTree::OpenDirectory(std::string_view path) const {
  auto place = Locate(path);
  if (!place) return std::nullopt;
  if (place->leaf.empty()) return std::move(place->dir);
  UniqueFd fd = OpenSubdirectory(place->dir.get(), place->leaf);
  if (!fd.valid()) return std::nullopt;
  return fd;
}

EntryKind KindAt(int dir, const std::string& leaf) {
  struct stat st {};
  // An empty leaf asks about the directory itself. A failure of any sort reads as kMissing, not
  // just an absent name.
  if (::fstatat(dir, leaf.empty() ? "." : leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryKind::kMissing;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

EntryKind KindOf(const ConfinedPlace& place) { return KindAt(place.dir.get(), place.leaf); }

UniqueFd OpenSubdirectory(int dir, const std::string& name) {
  // O_NOFOLLOW guards just the last component, so a name with a slash in it could still pass
  // through a link.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return UniqueFd();
  return UniqueFd(::openat(dir, name.c_str(), kDirectoryFlags | O_NOFOLLOW));
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  // Greedy match with one backtrack point: the last '*' seen.
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  // "abcb" against "a*b": the star first takes nothing and "b" fits, but "c" is left over; the
  // star then grows to "b" and to "bc", after which the final "b" fits.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> MatchingNames(int dir, std::string_view pattern) {
  std::vector<std::string> names;
  // Opening "." anew gives the listing its own read position and leaves `dir` open for the caller.
  // The names are gathered before returning, so callers may delete entries while going through
  // them.
  UniqueFd fd(::openat(dir, ".", kDirectoryFlags));
  if (!fd.valid()) return names;
  DIR* listing = ::fdopendir(fd.get());
  if (!listing) return names;
  fd.Release();  // closedir closes it
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (MatchesWildcard(name, pattern)) names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

bool RemoveTreeAt(int dir, const std::string& name) {
  if (KindAt(dir, name) == EntryKind::kDirectory) {
    UniqueFd inner = OpenSubdirectory(dir, name);
    // Results for the children are ignored, because removing the directory fails while something
    // is left in it.
    if (inner.valid())
      for (const auto& child : MatchingNames(inner.get(), "*")) RemoveTreeAt(inner.get(), child);
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
  }
  return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool CopyFileAt(int from_dir, const std::string& from, int to_dir, const std::string& to,
                bool overwrite) {
  UniqueFd source(::openat(from_dir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!source.valid() || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Truncated only once it is known not to be the source itself.
  const int create = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? 0 : O_EXCL);
  // A new file takes the source's permission bits, less the umask; an existing one keeps its own.
  UniqueFd target(::openat(to_dir, to.c_str(), create, st.st_mode & 0777));
  if (!target.valid()) return false;
  struct stat target_st {};
  if (::fstat(target.get(), &target_st) != 0 || !S_ISREG(target_st.st_mode)) return false;
  // Same device and inode means the same file, also through a hard link; truncating it would
  // destroy the data about to be read.
  if (target_st.st_dev == st.st_dev && target_st.st_ino == st.st_ino) return false;
  if (::ftruncate(target.get(), 0) != 0) return false;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered, so the remainder is offered again until the block
    // is done.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(target.get(), buffer + written, got - written);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += put;
    }
  }
  return true;
}

}  // namespace tl
