/*
 * Inserts a mark into a page's title by reading the whole page, writing the changed lines to a
 * temporary file and renaming that over the target, which stays untouched on any failure before
 * the rename.
 */
#include "publish/title_mark.h"

#include "model/cache_files.h"

namespace tl {

std::string MarkTitleLine(std::string line, std::string_view mark) {
  std::size_t at = line.find("</TITLE>");
  if (at == std::string::npos) at = line.find("</title>");
  // With the mark "(Only Updates)", "<TITLE>News</TITLE>" becomes "<TITLE>News(Only
  // Updates)</TITLE>".
  if (at != std::string::npos) line.insert(at, mark);
  return line;
}

FileStatus MarkTitle(const std::string& from, const std::string& path, std::string_view mark,
                     const WriteCall& write) {
  const auto text = ReadSiteFile(from);
  if (!text) return FileStatus::kFailed;
  // The temporary file shares the target's directory because a rename cannot cross file systems.
  // The name is fixed, so two calls for one directory must not overlap.
  const std::size_t slash = path.rfind('/');
  const std::string temp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Temp.tmp";
  SiteFile out(temp, write);
  ForEachLine(*text, [&](std::string_view line) {
    // Most lines hold no title: they go out as they are.
    if (line.find("</TITLE>") == std::string_view::npos &&
        line.find("</title>") == std::string_view::npos) {
      out.Write(line);
    } else {
      out.Write(MarkTitleLine(std::string(line), mark));
    }
    out.Write("\n");
  });
  const FileStatus status = out.Close();
  if (status != FileStatus::kOk) {
    RemoveQuietly(temp);
    return status;
  }
  // A rename puts the marked page in place whole.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    RemoveQuietly(temp);
    return FileStatus::kFailed;
  }
  return FileStatus::kOk;
}

}  // namespace tl
