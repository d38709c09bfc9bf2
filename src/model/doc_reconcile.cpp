// After an improper end the cache and the records may disagree: a run killed
// between the renames of a version rotation, or after storing a page but
// before saving the record that names it. The records win.
#include <filesystem>
#include <set>

#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "model/doc.h"

namespace tl {

namespace {

// A name our cache layout could have given a stored version: letters and
// digits ending in a two-digit tag, then one of the stored extensions.
bool IsVersionFileName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot < 2 || dot > 8) return false;
  const std::string ext = name.substr(dot);
  if (ext != ".htm" && ext != ".txt" && ext != ".tex" && ext != ".gif" && ext != ".jpg")
    return false;
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    if (i + 2 >= dot ? !digit : !(digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  }
  return true;
}

}  // namespace

CacheReconciliation CWathDoc::ReconcileCache() {
  CacheReconciliation outcome;
  std::set<std::string> subject_dirs;
  std::set<std::string> named;
  for (const auto& item : Items()) {
    const ProfileValues v = item->Snapshot();
    if (v.Kind == kind::kSubject) {
      if (!v.SubjectDir.empty()) subject_dirs.insert(v.SubjectDir);
      continue;
    }
    const std::string path = StoredFilePath(cache_dir_, v);
    named.insert(path);
    // A current version that is gone is fetched afresh: without the stored
    // response header the next update cannot take the page for unchanged.
    if (v.Kind >= kind::kUnseen && v.Kind <= kind::kSeen && !std::filesystem::exists(path)) {
      item->SetCheckStamp("");
      ++outcome.refetched;
    }
  }
  for (const std::string& dir : subject_dirs) {
    // Only a plain directory directly below the cache holds versions.
    if (dir.find('/') != dir.size() - 1 || dir == "./" || dir == "../") continue;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cache_dir_ + dir, error)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file(error) || entry.is_symlink(error) || !IsVersionFileName(name))
        continue;
      if (named.contains(cache_dir_ + dir + name)) continue;
      RemoveQuietly(cache_dir_ + dir + name);
      ++outcome.removed;
    }
  }
  if (outcome.refetched > 0) SetModified();
  if (outcome.refetched > 0 || outcome.removed > 0)
    ui_.Tell(
        "The cache was checked after the improper shutdown: " + std::to_string(outcome.refetched) +
            " current versions are missing and will be retrieved again at the next "
            "update; " +
            std::to_string(outcome.removed) + " version files that no item names were removed.",
        MessageIcon::Information);
  return outcome;
}

}  // namespace tl
