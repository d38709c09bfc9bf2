#include "import/import_folders.h"

#include "base/text_limit.h"

namespace tl {

std::string BookmarkStartFolder(const IniDocument& settings_file,
                                const std::string& browser_program) {
  const std::optional<std::string> bookmark_path = settings_file.Find("Browser", "BookmarkPath");
  const std::string path =
      CutToCharacters(bookmark_path ? *bookmark_path : browser_program, kProfileBufferSize - 1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tl
