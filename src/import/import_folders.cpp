/*
 * Takes the folder part of a path kept in the settings, so that "/a/b.htm" gives "/a/", and falls
 * back to the home folder otherwise.
 */
#include "import/import_folders.h"

#include "base/text_limit.h"

namespace tl {

std::string BookmarkStartFolder(const IniDocument& settings_file, const std::string& home) {
  const std::optional<std::string> bookmark_path = settings_file.Find("Browser", "BookmarkPath");
  if (!bookmark_path) return home;
  const std::string path = CutToCharacters(*bookmark_path, kProfileBufferSize - 1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? home : path.substr(0, slash + 1);
}

}  // namespace tl
