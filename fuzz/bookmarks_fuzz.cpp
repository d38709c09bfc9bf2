// The bookmark and link readers on arbitrary bytes: no crash, no read out of
// bounds, and the entries keep their promises (a bookmark's folder is an
// earlier folder entry; each link location appears once).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "import/link_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const auto bookmarks = tl::ParseNetscapeBookmarks(bytes);
  for (std::size_t i = 0; i < bookmarks.size(); ++i) {
    const auto& entry = bookmarks[i];
    if (entry.type != tl::BookmarkEntry::Type::kBookmark) continue;
    if (entry.location.empty() || entry.name.empty()) std::abort();
    if (entry.folder == tl::BookmarkEntry::kNoFolder) continue;
    if (entry.folder >= i || bookmarks[entry.folder].type != tl::BookmarkEntry::Type::kFolder)
      std::abort();
  }

  const auto links = tl::ParseHtmlLinks(bytes);
  std::set<std::string> locations;
  int titles = 0;
  for (const auto& entry : links) {
    if (entry.type == tl::HtmlLinkEntry::Type::kTitle) {
      if (++titles > 1) std::abort();
      continue;
    }
    if (entry.name.empty() || !locations.insert(entry.location).second) std::abort();
    if (!entry.location.starts_with("http") && !entry.location.starts_with("HTTP")) std::abort();
  }
  return 0;
}
