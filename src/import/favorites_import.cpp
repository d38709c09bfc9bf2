// ImportFavorites: the ".url" files of one folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/file_holders.h"
#include "import/bookmark_import.h"
#include "import/import_source.h"
#include "import/imported_items.h"
#include "settings/ini_file.h"

namespace tl {

namespace {

// The URL value is read into a buffer of 1024 characters and its end.
constexpr std::size_t kShortcutUrlBuffer = 1025;

// The entry names of the open folder, without "." and "..", sorted so that
// an import does not depend on the order the file system lists them in.
std::vector<std::string> EntryNames(int dir_fd) {
  std::vector<std::string> names;
  UniqueFd listing(::dup(dir_fd));
  if (!listing.valid()) return names;
  DIR* dir = ::fdopendir(listing.get());
  if (!dir) return names;
  listing.Release();  // closedir closes it
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The shortcut's URL, or nullopt when the entry is no regular file that can
// be read. The entry is looked at without following a symbolic link, and
// opened the same way, so a link planted in the folder cannot make the
// import read a file elsewhere.
std::optional<std::string> ShortcutUrl(int dir_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  auto bytes = ReadRegularFile(dir_fd, name, kMaxShortcutBytes, false);
  if (!bytes) return std::nullopt;
  return IniDocument::Parse(*bytes).GetText("InternetShortcut", "URL", "", kShortcutUrlBuffer);
}

}  // namespace

ImportResult ImportFavorites(CWathDoc& doc, const std::string& folder) {
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return ImportResult{ImportOutcome::kUnreadable, {}, false};
  const int dir_fd = dir.get();
  const std::vector<std::string> names = EntryNames(dir_fd);

  ImportedItems items(doc);
  if (auto subject = items.AddSubject("Internet BookMark")) {
    for (const std::string& name : names) {
      if (items.exhausted()) break;
      // "x.url" names the Channel "x"; ".url" alone names nothing, and the
      // extension is looked for as written.
      const std::size_t extension = name.find(".url");
      if (extension == std::string::npos || extension == 0) continue;
      auto url = ShortcutUrl(dir_fd, name);
      if (!url) continue;
      items.AddChannel(*subject, std::string_view(name).substr(0, extension), *url);
    }
  }
  return ImportResult{ImportOutcome::kRead, items.created(), items.told()};
}

}  // namespace tl
