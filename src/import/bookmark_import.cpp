#include "import/bookmark_import.h"

#include <fcntl.h>

#include <optional>

#include "import/import_source.h"
#include "import/imported_items.h"
#include "import/link_parse.h"

namespace tl {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsBookmarkFileName(const std::string& path) {
  const std::string lower = LowerAscii(path);
  if (lower.find("bookmark.htm") != std::string::npos ||
      lower.find("bookmarks.htm") != std::string::npos)
    return true;
  // Chromium's export carries its date: "bookmarks_12_21_26.html".
  const std::string name = lower.substr(lower.rfind('/') + 1);
  return name.starts_with("bookmarks_") && name.find(".htm") != std::string::npos;
}

// Exports under other names: the format's doctype line tells them apart.
bool StartsWithBookmarkDoctype(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr std::string_view kDoctype = "<!doctype netscape-bookmark-file-1>";
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  return LowerAscii(std::string(bytes.substr(first, kDoctype.size()))) == kDoctype;
}

ImportResult Finish(const ImportedItems& items) {
  return ImportResult{ImportOutcome::kRead, items.created(), items.told()};
}

}  // namespace

ImportResult ImportNetscapeBookmarks(CWathDoc& doc, const std::string& path) {
  std::optional<std::string> bytes = ReadRegularFile(AT_FDCWD, path, kMaxImportSourceBytes, true);
  if (bytes && !IsBookmarkFileName(path) && !StartsWithBookmarkDoctype(*bytes)) bytes.reset();
  if (!bytes) {
    doc.ui().Tell("You have selected an invalid bookmark file.");
    return ImportResult{ImportOutcome::kRefused, {}, true};
  }
  const std::vector<BookmarkEntry> entries = ParseNetscapeBookmarks(*bytes);
  bytes.reset();

  ImportedItems items(doc);
  // The Subject made for each folder entry (by index), when it could be made.
  std::vector<std::optional<int>> subject_of(entries.size());
  // Bookmarks the file puts in no folder (it has no title, say) still need
  // a Subject; it is made when the first of them is met.
  std::optional<int> unfiled;
  bool unfiled_tried = false;
  for (std::size_t i = 0; i < entries.size() && !items.exhausted(); ++i) {
    const BookmarkEntry& entry = entries[i];
    if (entry.type == BookmarkEntry::Type::kFolder) {
      subject_of[i] = items.AddSubject(entry.name);
      continue;
    }
    std::optional<int> subject;
    if (entry.folder != BookmarkEntry::kNoFolder) {
      subject = subject_of[entry.folder];
    } else {
      if (!unfiled_tried) unfiled = items.AddSubject("Imported Bookmarks from " + path);
      unfiled_tried = true;
      subject = unfiled;
    }
    // A folder whose Subject could not be made takes its bookmarks along.
    if (subject) items.AddChannel(*subject, entry.name, entry.location);
  }
  return Finish(items);
}

ImportResult ImportHtmlLinks(CWathDoc& doc, const std::string& path) {
  std::optional<std::string> bytes = ReadRegularFile(AT_FDCWD, path, kMaxImportSourceBytes, true);
  if (!bytes) return ImportResult{ImportOutcome::kUnreadable, {}, false};
  const std::vector<HtmlLinkEntry> entries = ParseHtmlLinks(*bytes);
  bytes.reset();

  const std::string untitled = "Imported Links from " + path;
  ImportedItems items(doc);
  // The Subject of this import: made at the title line, or at the first link
  // when the links come first (a later title is ignored then, as any second
  // title is).
  std::optional<int> subject;
  bool subject_tried = false;
  for (const HtmlLinkEntry& entry : entries) {
    if (items.exhausted()) break;
    if (!subject_tried) {
      const bool titled = entry.type == HtmlLinkEntry::Type::kTitle && !entry.name.empty();
      subject = items.AddSubject(titled ? entry.name : untitled);
      subject_tried = true;
    }
    if (entry.type == HtmlLinkEntry::Type::kLink && subject)
      items.AddChannel(*subject, entry.name, entry.location);
  }
  return Finish(items);
}

}  // namespace tl
